// The dialogs' controls are listed twice, in the resource script for Windows and in the table of
// texts that other systems show: both lists must hold the same controls, in the same order.
#include "TextResources.h"
#include "afxuser.h"
#include "resource.h"
#include "texts.h"
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>

namespace {

// Reads the resource script line by line into a list of controls per dialog ID and compares each
// list with the one built from afx::g_textDialogs. Both sides are reduced to the same Control
// value, so the defaulted equality compares kind, ID and text, and vector equality adds count and
// order. Positions and sizes in the script are not compared.
struct Control
{
    afx::ControlKind kind;
    int nID;
    std::string text;
    bool operator==(const Control&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable controls when lists
// differ.
std::ostream& operator<<(std::ostream& os, const Control& c)
{
    return os << "{kind " << static_cast<int>(c.kind) << ", id " << c.nID << ", \"" << c.text << "\"}";
}

// The symbols the resource script uses, with their values.
const std::map<std::string, int> kIds = {{"IDOK", IDOK}, {"IDCANCEL", IDCANCEL}, {"IDC_STATIC", IDC_STATIC}};
// Lookups use at(), so a matched script line naming a symbol absent from these maps throws and
// fails the test.
const std::map<std::string, std::string> kTexts = {
    {"STR_OK", STR_OK}, {"STR_CANCEL", STR_CANCEL}, {"STR_USAGE_TEXT1", STR_USAGE_TEXT1},
    {"STR_USAGE_TEXT2", STR_USAGE_TEXT2}, {"STR_USAGE_TEXT3", STR_USAGE_TEXT3},
    {"STR_ABOUT_VERSION", STR_ABOUT_VERSION}, {"STR_ABOUT_COPYRIGHT", STR_ABOUT_COPYRIGHT},
};
const std::map<std::string, UINT> kDialogs = {{"IDD_ABOUTBOX", IDD_ABOUTBOX}, {"IDD_STRINDLE_DIALOG", IDD_STRINDLE_DIALOG}};

// Each dialog template of the resource script with its controls, in order.
std::map<UINT, std::vector<Control>> ScriptControls()
{
    std::ifstream in(STRINDLE_RESOURCE_SCRIPT);
    std::map<UINT, std::vector<Control>> dialogs;
    // Map insertions leave this pointer valid; it is null outside a template, so control-like
    // lines there are ignored.
    std::vector<Control>* current = nullptr;
    const std::regex header(R"(^(IDD_\w+)\s+DIALOG)");
    // "DEFPUSHBUTTON STR_OK,IDOK,..." captures the kind, then STR_OK, then IDOK: the text comes
    // before the ID, the reverse of Control's order.
    const std::regex text(R"(^\s*(LTEXT|PUSHBUTTON|DEFPUSHBUTTON)\s+(\w+)\s*,\s*(\w+))");
    const std::regex icon(R"(^\s*CONTROL\s+IDR_MAINFRAME\s*,\s*(\w+)\s*,.*SS_ICON)");
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, m, header))
            current = &dialogs[kDialogs.at(m[1])];
        else if (line.rfind("END", 0) == 0)
            current = nullptr;
        else if (current && std::regex_search(line, m, icon))
            current->push_back({afx::ControlKind::Icon, kIds.at(m[1]), ""});
        else if (current && std::regex_search(line, m, text)) {
            const auto kind = m[1] == "LTEXT"        ? afx::ControlKind::LText
                              : m[1] == "PUSHBUTTON" ? afx::ControlKind::PushButton
                                                     : afx::ControlKind::DefPushButton;
            current->push_back({kind, kIds.at(m[3]), kTexts.at(m[2])});
        }
    }
    return dialogs;
}

TEST(ResourceLists, TextTableHoldsTheScriptsControlsInOrder)
{
    const auto script = ScriptControls();
    // A script that cannot be opened yields an empty map, which stops the test here.
    ASSERT_EQ(script.size(), 2u) << "both dialog templates are read from " << STRINDLE_RESOURCE_SCRIPT;
    ASSERT_EQ(afx::g_textDialogs.size(), script.size());
    for (const afx::TextDialog& dialog : afx::g_textDialogs) {
        SCOPED_TRACE("dialog " + std::to_string(dialog.nID));
        std::vector<Control> table;
        for (const afx::TextControl& c : dialog.controls)
            table.push_back({c.kind, c.nID, c.pszText});
        // Guards the at() below, which would throw for an ID the script lacks.
        ASSERT_TRUE(script.count(dialog.nID));
        EXPECT_EQ(table, script.at(dialog.nID));
    }
}

} // namespace

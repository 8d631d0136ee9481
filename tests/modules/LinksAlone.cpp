// A program that does nothing: linked with one library whole, it shows that library's needs.
int main()
{
    return 0;
}

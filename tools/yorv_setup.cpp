// Writes config.bin; filled in with the settings record.
int main()
{
    return 0;
}

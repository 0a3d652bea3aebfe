// A library that exports neither version function.
extern "C" __attribute__((visibility("default"))) int Get_Name()
{
    return 1;
}

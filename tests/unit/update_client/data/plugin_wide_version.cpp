// A plug-in's current version export: a 16-bit string.
extern "C" __attribute__((visibility("default"))) const char16_t* Get_PluginVersion()
{
    return u"1.0.7";
}

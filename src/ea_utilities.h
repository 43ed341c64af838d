// pagesaw's E/A utilities as object code, one module a routine, each as
// xas99 assembles ea_utilities.a99 for it (80-byte records, no line ends):
//
//   xas99.py -R ea_utilities.a99 -o NAME.obj -D NAME
//
// A test assembles the source again and compares. Each module holds the
// routine's BLWP vector at E/A's address and its code, relocatable, which
// ea_link.cpp places after the vectors.
#ifndef PAGESAW_EA_UTILITIES_H
#define PAGESAW_EA_UTILITIES_H

// Each entry pairs a routine with its object code, and ea_link.cpp's module_of finds the entry by
// comparing this name with strcmp. If an ea_names utility has no entry here, or its name is
// spelled differently, link_ea_utilities skips that utility without a refusal, even when its bit
// in `wanted` is set. The modules are linked in ea_names order, not in the order of this table, so
// reordering the entries here changes nothing in the image.
struct ea_utility_module {
    // Must match the ea_names entry's text exactly, case included, because the lookup is strcmp
    // and the linker asks by ea_names[k].name.
    const char *name;     // the name a program REFs
    // The text is handed to load_objects as unsigned bytes, with std::strlen as its length, so the
    // module ends at its first NUL. For example, KSCAN's five 80-byte records give 400 bytes. Its
    // absolute vector record lands at the utility's E/A address, and its relocatable code is
    // placed from code_base (>2128) on, after the modules linked before it.
    const char *object;   // the module's records
};

// clang-format off: a record a line
inline constexpr ea_utility_module ea_utility_modules[] = {
    {"GPLLNK", "000DEGPLLNK  92100B2094C0000A0000B0300B0000BC07EBC0A0C00D0B16087F211F       0001"
               "A000CB06A0C0092BC802C00D0B1603BE3E0C00D8B0380B43E0C00D8BC8207F295F          0002"
               "A0022B3FF6C00D2B0200C006ABC800B3FF6B04C3BD0E0B8373BD803C00DA7F25BF          0003"
               "A0038B06C3B05C3BC823B8300C00D4BC8C2B8300B06C3BD803B8373BD8017F284F          0004"
               "A004EB9C02B06C1BD801B9C02B02E0B83E0BC80BC00D6B020DB9800B020F7F268F          0005"
               "A0064B8C02B0460B006AB0300B0000BC2E0C00D6B02E0B2094BC820C00D27F2C8F          0006"
               "A007AB3FF6B04C3BD0E0C00DABD803B8373B06C3B05C3BC8E0C00D4B83007F23DF          0007"
               "A0090B0380B04C2B04C0BD802B9C02BD800B9C02B0203B2000B04C4BD1607F2BBF          0008"
               "A00A6B9800B9804C00DBB1607B9805C00DCB1604B0222B1FFFB6083B045B7F282F          0009"
               "A00BCBD105B0603B16F1B0222B2000B0282B6000B16E4B04C2B045BB00007F2DEF          0010"
               "A00D2B0000B0000B0000B2000B000FB4B007F878F                                   0011"
               "7FFC9F                                                                      0012"
               ":       xdt99 xas                                                           0013"},
    {"XMLLNK", "00050XMLLNK  92104B2094C0000A0000B0300B0000BC07EBC081B0242BFF007F21BF       0001"
               "A000CB160BBC081B0932B0242B001EBC0A2B0CFAB0241B000FB0A11BA0427F297F          0002"
               "A0022BC051BC801C004CB02E0B83E0BC80BC004EB020DB9800B020FB8C027F287F          0003"
               "A0038B06A0C004AB0300B0000BC2E0C004EB02E0B2094B0380B0460B00007F2F8F          0004"
               "A004EB00007FDADF                                                            0005"
               "7FFC9F                                                                      0006"
               ":       xdt99 xas                                                           0007"},
    {"KSCAN", "00024KSCAN   92108B2094C0000A0000B0300B0000B02E0B83E0BC80BC00227F272F       0001"
              "A000CB020DB9800B020FB8C02B06A0B000EBC2E0C0022B02E0B2094B03807F2B7F          0002"
              "A0022B00007FDC2F                                                            0003"
              "7FFC9F                                                                      0004"
              ":       xdt99 xas                                                           0005"},
    {"VSBW", "00022VSBW    9210CB2094C0000A0000B0300B0000BC01DB0240B3FFFB02607F265F       0001"
             "A000CB4000B06C0BD800B8C02B06C0BD800B8C02BD82DB0002B8C00B03807F29DF          0002"
             "7FFC9F                                                                      0003"
             ":       xdt99 xas                                                           0004"},
    {"VMBW", "0002EVMBW    92110B2094C0000A0000B0300B0000BC01DB0240B3FFFB02607F26AF       0001"
             "A000CB4000B06C0BD800B8C02B06C0BD800B8C02BC06DB0002BC0ADB00047F28CF          0002"
             "A0022B1304BD831B8C00B0602B16FCB03807F832F                                   0003"
             "7FFC9F                                                                      0004"
             ":       xdt99 xas                                                           0005"},
    {"VSBR", "00022VSBR    92114B2094C0000A0000B0300B0000BC01DB0240B3FFFB02607F278F       0001"
             "A000CB0000B06C0BD800B8C02B06C0BD800B8C02BDB60B8800B0002B03807F2B2F          0002"
             "7FFC9F                                                                      0003"
             ":       xdt99 xas                                                           0004"},
    {"VMBR", "0002EVMBR    92118B2094C0000A0000B0300B0000BC01DB0240B3FFFB02607F267F       0001"
             "A000CB0000B06C0BD800B8C02B06C0BD800B8C02BC06DB0002BC0ADB00047F290F          0002"
             "A0022B1304BDC60B8800B0602B16FCB03807F830F                                   0003"
             "7FFC9F                                                                      0004"
             ":       xdt99 xas                                                           0005"},
    {"VWTR", "00026VWTR    9211CB2094C0000A0000B0300B0000BC01DB06C0BD800B8C027F250F       0001"
             "A000CB06C0B0260B8000BD800B8C02B981DC0024B1603BD82DB0001B83D47F2B0F          0002"
             "A0022B0380B01007FCB4F                                                       0003"
             "7FFC9F                                                                      0004"
             ":       xdt99 xas                                                           0005"},
    {"DSRLNK", "00126DSRLNK  92120B2094C0000A0000B0300B0000BC83EC0112B43E0C011A7F238F       0001"
               "A000CBC1A0B8356BC006B0240B3FFFB0260B0000B06C0BD800B8C02B06C07F28DF          0002"
               "A0022BD800B8C02BD060B8800B0981B0202C011CB04C4B8044B130BBD0E07F2B5F          0003"
               "A0038B8800B9803C0125B1306B0284B0007B1361BDC83B0584B10F3BC1047F2DBF          0004"
               "A004EB135CBC802C0116BC804B8354BA106B0584BC804B8356B02E0B83E07F28FF          0005"
               "A0064BC80BC0118B04C1B020CB1000B1D00BC80CB83D0B9820B4000C01247F2C1F          0006"
               "A007AB163CBC0A0C0112BC0A2B4000B1337BC802C0114BC802B83D2B98227F2A5F          0007"
               "A0090B0004B8355B162BB0222B0005B0209C011CB8809C0116B1303B9E727F2F9F          0008"
               "A00A6B13FBB1021BC0A0C0114BC262B0002B0581B0699B1019B1E00BC2E07F2B0F          0009"
               "A00BCC0118B02E0B2094BC006B0220BFFF8B0240B3FFFB0260B0000B06C07F289F          0010"
               "A00D2BD800B8C02B06C0BD800B8C02BD060B8800B0241BE000B1315B09517F2B2F          0011"
               "A00E8B1010B1D00BC0A0C0114BC092B10C8B1E00B022CB0100B028CB20007F2CCF          0012"
               "A00FEB16B7BC2E0C0118B02E0B2094B04C1BD741BE3E0C011AB0380B00007F288F          0013"
               "A0114B0000B0000B0000B2000A011CA0124BAA2E7F75FF                              0014"
               "7FFC9F                                                                      0015"
               ":       xdt99 xas                                                           0016"},
};
// clang-format on

#endif

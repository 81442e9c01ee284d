/*
 * Checks two lookups by table: which address, if any, is opened for a link, and which language
 * name a locale gives. LinkToOpen gets the link and a web address to put in place of the store
 * scheme, and the test compares the very address it returns. A link is therefore judged by what
 * would be opened after the rewrite, not by how it came in.
 */
#include "platform/link_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zarnavo::platform;

TEST(Links, OnlyWebAndStoreLinksOpenAndTheAddressOpenedIsTheOneChecked)
{
    constexpr const char* WEB = "https://play.google.com/store/apps/";
    struct Case {
        const char* url;
        const char* marketWeb;
        std::optional<std::string> opened;
    };
    // With an empty `marketWeb` a store link stays as it is. Accepted web links come back
    // unchanged, including their upper case, whether or not a store address is given.
    for (const Case& c : std::vector<Case>{
             {"http://example.org", "", "http://example.org"},
             {"https://example.org/a?b=c&d=e", WEB, "https://example.org/a?b=c&d=e"},
             {"HTTPS://EXAMPLE.ORG", "", "HTTPS://EXAMPLE.ORG"},
             {"market://details?id=com.zarnavo.slots", "", "market://details?id=com.zarnavo.slots"},
             {"market://details?id=com.zarnavo.slots", WEB, std::string(WEB) + "details?id=com.zarnavo.slots"},
             // The scheme in any case is a store link, rewritten as one.
             {"MARKET://details?id=x", WEB, std::string(WEB) + "details?id=x"},
             // The rewrite cannot make a link that is not a web address.
             {"market://passwd", "file:///etc/", std::nullopt},
             {"market:--help", WEB, std::nullopt},
             {"market:/etc/passwd", WEB, std::nullopt},
             {"market://", WEB, std::nullopt},
             {"", "", std::nullopt},
             {"example.org", "", std::nullopt},
             {"file:///etc/passwd", "", std::nullopt},
             {"javascript:alert(1)", "", std::nullopt},
             {"mailto:a@b.c", "", std::nullopt},
             {"https:", "", std::nullopt},
             {"http://a b", "", std::nullopt},
             {"http://a\nb", "", std::nullopt},
             {"market://a\nb", "", std::nullopt},
             {"ftp://example.org", "", std::nullopt},
         }) {
        EXPECT_EQ(LinkToOpen(c.url, c.marketWeb), c.opened) << c.url << " with " << c.marketWeb;
    }
    // A link with a NUL in it is refused however it goes on.
    EXPECT_EQ(LinkToOpen(std::string_view("https://a.test/\0x", 17), ""), std::nullopt);
}

TEST(Language, LocaleNamesBecomeTheGamesLanguageNames)
{
    struct Case {
        const char* locale;
        const char* language;
    };
    // The encoding after the dot and the modifier after @ do not count. The region does for
    // Chinese: TW and HK give the traditional script, CN the simplified one, and a bare "zh"
    // neither.
    for (const Case c :
         {Case{"de_DE.UTF-8", "German"}, Case{"en_US", "English"}, Case{"pt_BR.utf8", "Portuguese"},
          Case{"zh_TW.UTF-8", "ChineseTraditional"}, Case{"zh_HK", "ChineseTraditional"},
          Case{"zh_CN.GB2312", "ChineseSimplified"}, Case{"zh", "Chinese"}, Case{"sr_RS@latin", "SerboCroatian"},
          Case{"nb_NO", "Norwegian"}, Case{"ja", "Japanese"}, Case{"C", "Unknown"}, Case{"POSIX", "Unknown"},
          Case{"C.UTF-8", "Unknown"}, Case{"xx_YY", "Unknown"}, Case{"", "Unknown"}}) {
        EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << c.locale;
    }
}

}  // namespace

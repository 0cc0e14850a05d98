#include <gtest/gtest.h>

#include "navigation.h"
#include "pages.h"
#include "url.h"

namespace ostravine {
namespace {

std::string error_page(std::string_view heading, std::string_view paragraph) {
  return std::string("data:text/html,<!doctype html><meta charset=utf-8><title>Ostravine</title>") +
         "<style>html{color-scheme:light dark;background:Canvas;color:CanvasText;font:14px/1.5 "
         "system-ui,sans-serif}body{margin:0;height:100vh;display:grid;place-items:center}"
         "main{max-width:420px;padding:24px}p{color:GrayText}</style>"
         "<main><h1 style=font-size:20px>" +
         std::string(heading) + "</h1><p>" + std::string(paragraph) + "</p></main>";
}

TEST(BuiltInPages, ExactTextsAndLengths) {
  EXPECT_EQ(STARTING_PAGE,
            "data:text/html,<!doctype html><meta charset=utf-8><title>Ostravine</title><style>"
            "html{color-scheme:light dark;background:Canvas;color:GrayText;font:13px "
            "system-ui,sans-serif}body{margin:0;height:100vh;display:grid;place-items:center}"
            "</style><body>Starting Ostravine</body>");
  EXPECT_EQ(NEEDS_NODE_PAGE,
            error_page("Ostravine needs Node.js",
                       "Ostravine could not start its local server because its bundled Node.js "
                       "is missing and Node.js 22 or newer was not found on this computer. "
                       "Reinstall Ostravine, or install Node.js 22 or newer, then open "
                       "Ostravine again."));
  EXPECT_EQ(MISSING_FILES_PAGE,
            error_page("Ostravine is missing files",
                       "The bundled Ostravine server was not found next to the app. Reinstall "
                       "Ostravine to restore it."));
  EXPECT_EQ(COULD_NOT_START_PAGE,
            error_page("Ostravine could not start",
                       "Its local server did not come up. The server log in the Ostravine app "
                       "log folder has the details. Close Ostravine and open it again to retry."));

  EXPECT_EQ(STARTING_PAGE.size(), 272u);
  EXPECT_EQ(NEEDS_NODE_PAGE.size(), 588u);
  EXPECT_EQ(MISSING_FILES_PAGE.size(), 468u);
  EXPECT_EQ(COULD_NOT_START_PAGE.size(), 514u);
}

TEST(BuiltInPages, AreCleanDataAddressesThatParseBackUnchanged) {
  for (std::string_view page : BUILT_IN_PAGES) {
    SCOPED_TRACE(page.substr(0, 120));
    EXPECT_TRUE(page.starts_with("data:text/html,"));
    EXPECT_EQ(page.find_first_of("%#?"), std::string_view::npos);
    for (char c : page) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
    auto url = Url::parse(page);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), page);
    EXPECT_EQ(url->scheme(), "data");
    EXPECT_FALSE(is_external(*url));
    // The error pages hold no script: nothing on them navigates further.
    EXPECT_EQ(page.find("<script"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace ostravine

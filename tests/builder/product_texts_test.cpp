// The product's texts in the resource container: a table per language
// translates or rewords the built-in strings and adds the product's own
// messages, and a run's language finds them with the container's fallback
// (exact language, then the same primary language, then the default text).
#include <gtest/gtest.h>

#include <string>

#include "builder/product_container.h"
#include "builder/project_parser.h"
#include "builder/text_convert.h"
#include "containers/resource_load.h"
#include "containers/resource_strings.h"

namespace vel::builder {
namespace {

constexpr const char* kProject =
    "[product]\n"
    "name = \"Demo\"\n"
    "version = \"1.0\"\n"
    "publisher = \"Example\"\n"
    "product_code = \"{11111111-2222-3333-4444-555555555555}\"\n"
    "default_folder = \"<ProgramFilesFolder>\\\\Demo\"\n"
    "languages = [\"fr-FR\", 1033]\n";

constexpr uint32_t kWithFallback = 0x30000;

std::wstring Parse(const std::string& text, Project& project) {
  std::wstring message;
  if (ParseProjectText(text, L"p.toml", L".\\", project, message)) return message;
  return L"";
}

class ProductTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    Project project;
    ASSERT_EQ(Parse(std::string(kProject) +
                        "[texts.fr-FR]\n65 = \"Annuler\"\n5000 = \"Merci !\"\n"
                        "[texts.default]\n488 = \"Setup is running already\"\n"
                        "[texts.1031]\n65 = \"Lieber nicht\"\n",
                    project),
              L"");
    std::vector<uint8_t> wrapped;
    std::wstring problem;
    ASSERT_EQ(BuildProductContainer(project, wrapped, problem), 0u) << WideToUtf8(problem);
    ASSERT_EQ(LoadResourceContainerFromMemory(wrapped.data(), wrapped.size(), &container_), 0u);
  }

  std::wstring Text(uint16_t id, uint32_t language) {
    wchar_t buffer[512];
    if (LoadResourceString(container_.get(), id, language, buffer, 512)) return L"(not found)";
    return buffer;
  }

  ResourceContainerBlock container_;
};

TEST_F(ProductTexts, EachLanguageFindsItsTextOrFallsBack) {
  struct Case {
    uint16_t id;
    uint32_t language;
    const wchar_t* text;
  } cases[] = {
      {65, 1036 | kWithFallback, L"Annuler"},                        // French
      {65, 3084 | kWithFallback, L"Annuler"},                        // Canadian French: the same primary language
      {65, 1034 | kWithFallback, L"Cancel"},                         // Spanish: the default
      {65, 1031 | kWithFallback, L"Lieber nicht"},                   // the project rewords the built-in German
      {66, 1031 | kWithFallback, L"&Abbrechen"},                     // the other built-in German texts stay
      {66, 1036 | kWithFallback, L"&Abort"},                         // not translated: the default
      {488, 1036 | kWithFallback, L"Setup is running already"},      // the reworded default
      {5000, 1036 | kWithFallback, L"Merci !"},                      // the product's own message
      {5000, 3084 | kWithFallback, L"Merci !"},
      {5000, 1033 | kWithFallback, L"(not found)"},                  // only in French: no default to fall back to
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.id, c.language), c.text) << c.id << " in " << (c.language & 0xFFFF);
}

TEST(ProductTextsParser, RefusesWhatCannotBeAStringTable) {
  struct Case {
    const char* texts;
    const char* message;
  } cases[] = {
      {"[texts.fr-FR]\n0 = \"x\"\n", "p.toml:9:1: key 'texts.fr-FR.0' must be a string id from 1 to 65535"},
      {"[texts.fr-FR]\n65536 = \"x\"\n", "key 'texts.fr-FR.65536' must be a string id from 1 to 65535"},
      {"[texts.fr-FR]\ncancel = \"x\"\n", "key 'texts.fr-FR.cancel' must be a string id from 1 to 65535"},
      {"[texts.fr-FR]\n65 = 3\n", "key 'texts.fr-FR.65' must be a string, not an integer"},
      {"[texts.xx-nowhere]\n65 = \"x\"\n", "is neither \"default\", a LANGID nor a locale name"},
      {"[texts]\nfr-FR = \"x\"\n", "key 'texts.fr-FR' must be a table of texts by string id, not a string"},
      {"[texts.fr-FR]\n65 = \"x\"\n[texts.1036]\n66 = \"y\"\n", "language 1036 has two tables in [texts]"},
  };
  for (const Case& c : cases) {
    Project project;
    std::string message = WideToUtf8(Parse(std::string(kProject) + c.texts, project));
    EXPECT_NE(message.find(c.message), std::string::npos) << c.texts << "\n" << message;
  }
}

}  // namespace
}  // namespace vel::builder

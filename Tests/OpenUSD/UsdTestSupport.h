#pragma once

#include "pxr/base/tf/errorMark.h"
#include "pxr/usd/usd/stage.h"

#include "Writer/UsdTestWriter.h"

#include <filesystem>
#include <string>

// A scratch folder per test and helpers that write a fixture in each format and open it.
class FUsdScratch
{
public:
	FUsdScratch();
	~FUsdScratch();
	std::string PathOf(const std::string& Name) const { return (Folder / Name).string(); }
	std::string Write(const std::string& Name, const std::string& Bytes) const;

private:
	std::filesystem::path Folder;
};

/** How a fixture written as .usda text is handed to the reader. */
enum class EUsdForm
{
	Text,          // the text as a .usda file
	Binary,        // parsed and written as a .usdc file
	Package,       // the binary layer as the root of a .usdz with the given extra entries
	TextRewritten, // parsed and written back as .usda by the text writer
	BinaryAsText   // parsed, written as a binary layer, read back and written as .usda
};

const char* UsdFormName(EUsdForm Form);

/** The forms of a single layer file, which must all read as the same stage. */
inline constexpr EUsdForm UsdLayerForms[] = {EUsdForm::Text, EUsdForm::Binary, EUsdForm::TextRewritten, EUsdForm::BinaryAsText};

/** Writes the fixture in the given form and opens it; null with the errors in *OutError. */
pxr::UsdStageRefPtr OpenFixture(const FUsdScratch& Scratch, const std::string& Usda, EUsdForm Form,
	std::string* OutError = nullptr, const std::vector<UsdTestWriter::FZipEntry>& Extra = {});

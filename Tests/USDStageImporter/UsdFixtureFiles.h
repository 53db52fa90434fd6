// Writes USD fixtures for the engine-side USD tests: the .usda text as it is, as a binary layer, or
// as the binary root layer of a .usdz package with extra entries.
#pragma once

#include <string>
#include <vector>
#include "CoreMinimal.h"
#include "Writer/UsdTestWriter.h"

enum class EUsdFixtureForm : uint8
{
	Text,
	Binary,
	Package,
};

inline const TCHAR* UsdFixtureFormName(EUsdFixtureForm Form)
{
	switch (Form)
	{
	case EUsdFixtureForm::Text: return TEXT("text");
	case EUsdFixtureForm::Binary: return TEXT("binary");
	case EUsdFixtureForm::Package: return TEXT("package");
	}
	return TEXT("?");
}

/** Writes Folder/Stem with the form's extension; the full path, or empty when the text does not parse. */
inline FString WriteUsdFixture(const FString& Folder, const FString& Stem, const std::string& Usda, EUsdFixtureForm Form,
	const std::vector<UsdTestWriter::FZipEntry>& Extra = {})
{
	const TCHAR* Extension = Form == EUsdFixtureForm::Text ? TEXT(".usda") : Form == EUsdFixtureForm::Binary ? TEXT(".usdc") : TEXT(".usdz");
	const FString Path = Folder / (Stem + Extension);
	std::string Bytes;
	if (Form == EUsdFixtureForm::Text)
	{
		Bytes = Usda;
	}
	else
	{
		Bytes = UsdTestWriter::TextToCrate(Usda);
		if (Bytes.empty())
		{
			return FString();
		}
		if (Form == EUsdFixtureForm::Package)
		{
			std::vector<UsdTestWriter::FZipEntry> Entries{{"root.usdc", Bytes}};
			Entries.insert(Entries.end(), Extra.begin(), Extra.end());
			Bytes = UsdTestWriter::WriteZip(Entries);
		}
	}
	return UsdTestWriter::WriteFile(Path.ToUtf8(), Bytes) ? Path : FString();
}

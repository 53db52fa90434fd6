// Textures: the source pixels and their mips, settings, save and load of the pixels (in a section of
// the package, and as text in packages of the earlier form; a damaged stored source refused),
// transient textures and the size limit; the source's buffer taken over by move, shared by copies and
// saves and copied only when written while shared, and a package written on a worker while the game
// thread edits the source.
#include <regex>
#include <string>
#include "Async/Async.h"
#include "Engine/Texture2D.h"
#include "ImageCore.h"
#include "Misc/FileHelper.h"
#include "MaterialTestSupport.h"
#include "Testing/PackageTesting.h"

using FTextureTest = FMaterialSuiteTest;

namespace
{
	// Rows are tightly packed, four bytes to a pixel, with no padding. The bytes depend only on
	// the size, so a test can call it again with the same arguments to get the expected pixels.
	TArray<uint8> GradientPixels(int32 Width, int32 Height)
	{
		TArray<uint8> Pixels;
		for (int32 Y = 0; Y < Height; ++Y)
		{
			for (int32 X = 0; X < Width; ++X)
			{
				// The casts keep the low eight bits, so large maps wrap: at X = 300 the last byte
				// is 255 - 300 = -45, stored as 211.
				Pixels.Append({(uint8)(X * 7), (uint8)(Y * 13), (uint8)(X ^ Y), (uint8)(255 - X)});
			}
		}
		return Pixels;
	}

	/** The texture's stored record in the package's document (UTF-8), or empty when there is none. */
	std::string SourceRecord(const std::string& Document)
	{
		// Fits only the compact form, with no space after a colon and SizeX as the first key. The
		// [^{}]* parts cannot cross a brace, so the match stays within one record, whose Pixels
		// value is either null or a single nested object.
		static const std::regex Record(R"(\{"SizeX":[^{}]*"Pixels":(\{[^{}]*\}|null)[^{}]*\})");
		std::smatch Match;
		return std::regex_search(Document, Match, Record) ? Match.str() : std::string();
	}

	/**
	 * The package file rewritten as an earlier build wrote it: the bare document, version 1, the
	 * source as its text (compressed pixels in base64, then the id) instead of a record and a section.
	 */
	bool WriteEarlierForm(const FString& Filename, const FTextureSource& Source, std::string* OutDocument = nullptr)
	{
		// The package must already be saved in the new form, and Source must still hold the pixels
		// that were saved, since the text is exported from it and not from the file.
		FString Text;
		if (!UE::Testing::ReadPackageDocument(Filename, Text)) { return false; }
		std::string Document = Text.ToUtf8();
		const std::string Record = SourceRecord(Document);
		FString Stored;
		// rfind from position 0 is a test of the prefix. Anything unexpected returns here, before
		// the write, so the file stays as it was saved.
		if (Record.empty() || Document.rfind("{\"version\":2,", 0) != 0 || !Source.ExportTextItem(Stored, Source, nullptr, 0, nullptr)) { return false; }
		// The record is a bare JSON object while the earlier form is a string, so the quotes are
		// added here.
		Document.replace(Document.find(Record), Record.size(), "\"" + Stored.ToUtf8() + "\"");
		// The 13 characters replaced are exactly those of {"version":2, whose presence at the
		// start was checked above.
		Document.replace(0, 13, "{\"version\":1,");
		// Handed out so that callers can damage this text and write it again without another
		// export.
		if (OutDocument) { *OutDocument = Document; }
		return FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Document.c_str())), *Filename, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
	}
}

// One source goes through its states in turn: empty, filled from raw bytes, edited under a lock,
// then filled again from a float image.
TEST_F(FTextureTest, TheSourceKeepsItsMipsAndGivesThemAsImages)
{
	FTextureSource Source;
	EXPECT_FALSE(Source.IsValid());
	FImage Image;
	EXPECT_FALSE(Source.GetMipImage(Image, 0));

	// Two mips of 4x2 BGRA: 32 + 8 bytes.
	TArray<uint8> Pixels = GradientPixels(4, 2);
	Pixels.Append(GradientPixels(2, 1));
	Source.Init(4, 2, 1, 2, TSF_BGRA8, Pixels.GetData());
	ASSERT_TRUE(Source.IsValid());
	// Four bytes a pixel: 4 * 2 * 4 = 32 for mip 0, then 2 * 1 * 4 = 8 for mip 1. A mip that does
	// not exist has size 0.
	EXPECT_EQ(Source.CalcMipSize(0), 32);
	EXPECT_EQ(Source.CalcMipSize(1), 8);
	EXPECT_EQ(Source.CalcMipSize(2), 0);
	// The last argument picks the mip and the first the block, so this asks for the 2x1 mip of
	// block 0.
	ASSERT_TRUE(Source.GetMipImage(Image, 0, 0, 1));
	EXPECT_EQ(Image.SizeX, 2);
	EXPECT_EQ(Image.SizeY, 1);
	EXPECT_EQ(Image.Format, ERawImageFormat::BGRA8);
	EXPECT_EQ(Image.GammaSpace, EGammaSpace::sRGB);
	EXPECT_EQ(Image.RawData, GradientPixels(2, 1));
	EXPECT_FALSE(Source.GetMipImage(Image, 1, 0, 0)) << "one block only";

	// Read before the lock, because the id is compared after the unlock that ends the edit.
	const FGuid Before = Source.GetId();
	uint8* Mip = Source.LockMip(0);
	ASSERT_NE(Mip, nullptr);
	Mip[0] = 9;
	Source.UnlockMip(0);
	EXPECT_NE(Source.GetId(), Before) << "edited pixels are a new version";
	// A mip the source does not have gives null, so there is no matching UnlockMip.
	EXPECT_EQ(Source.LockMip(5), nullptr);

	// Shapes the engine never keeps are refused whole.
	const struct { int32 X, Y, Slices, Mips; ETextureSourceFormat Format; } Refused[] = {
		{0, 4, 1, 1, TSF_BGRA8}, {4, 4, 1, 0, TSF_BGRA8}, {4, 4, 1, 1, TSF_Invalid}, {20000, 4, 1, 1, TSF_G8}, {16384, 16384, 1, 1, TSF_RGBA32F}};
	// Each case has one fault: no width, no mips, no format, a side of 20000, and last a total of
	// 16384 * 16384 * 16 bytes = 4 GiB with sides that are accepted lengths by themselves.
	for (const auto& Case : Refused)
	{
		FTextureSource Bad;
		Bad.Init(Case.X, Case.Y, Case.Slices, Case.Mips, Case.Format);
		EXPECT_FALSE(Bad.IsValid()) << Case.X << "x" << Case.Y;
	}

	// A linear image gives a linear one back; a float one keeps its format.
	FImage Linear(3, 3, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	// A red of 2.0 lies above what an 8-bit channel can hold, so reading it back shows that the
	// pixels stayed floats.
	Linear.SetPixelLinear(1, 1, FLinearColor(2.0f, 0.5f, 0.25f, 1.0f));
	// Initialising a source that already has pixels replaces them, along with the size and format.
	Source.Init(Linear);
	EXPECT_EQ(Source.GetFormat(), TSF_RGBA32F);
	ASSERT_TRUE(Source.GetMipImage(Image, 0));
	EXPECT_TRUE(Image.GetPixelLinear(1, 1).Equals(FLinearColor(2.0f, 0.5f, 0.25f, 1.0f)));
}

// Each setting is moved to a chosen value before the save, and the loaded object is then read for
// the same values.
TEST_F(FTextureTest, PixelsAndSettingsSurviveSaveAndLoad)
{
	UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Normal"));
	const TArray<uint8> Pixels = GradientPixels(16, 8);
	Texture->Source.Init(16, 8, 1, 1, TSF_BGRA8, Pixels.GetData());
	Texture->SRGB = false;
	Texture->CompressionSettings = TC_Normalmap;
	Texture->LODGroup = TEXTUREGROUP_WorldNormalMap;
	Texture->bFlipGreenChannel = true;
	// Halving 16x8 until it fits gives 8x4, then 4x2. Only the reported size shrinks: the source
	// stays 16x8, as the checks after the load show.
	Texture->MaxTextureSize = 4;
	EXPECT_FLOAT_EQ(Texture->GetSurfaceWidth(), 4.0f) << "whole mips dropped to fit the limit";
	EXPECT_FLOAT_EQ(Texture->GetSurfaceHeight(), 2.0f);
	ASSERT_NE(Texture->AssetImportData, nullptr);
	const FGuid SavedId = Texture->Source.GetId();

	// The reload unloads and collects the texture made above: only its id is read afterwards.
	UTexture2D* Loaded = Reload<UTexture2D>({Texture}, TEXT("/Game/Textures/T_Normal.T_Normal"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_FALSE(Loaded->SRGB);
	EXPECT_EQ(Loaded->CompressionSettings, TC_Normalmap);
	EXPECT_EQ(Loaded->LODGroup, TEXTUREGROUP_WorldNormalMap);
	EXPECT_TRUE(Loaded->bFlipGreenChannel);
	EXPECT_EQ(Loaded->GetSizeX(), 4);
	// The limit of 4 was saved as a setting, so GetSizeX gives 4 while the stored source still
	// gives 16.
	ASSERT_TRUE(Loaded->Source.IsValid());
	EXPECT_EQ(Loaded->Source.GetSizeX(), 16);
	EXPECT_EQ(Loaded->Source.GetSizeY(), 8);
	FImage Image;
	ASSERT_TRUE(Loaded->Source.GetMipImage(Image, 0));
	EXPECT_EQ(Image.RawData, Pixels);
	EXPECT_EQ(Image.GammaSpace, EGammaSpace::Linear) << "the texture is not sRGB";
	EXPECT_EQ(Loaded->Source.GetId(), SavedId) << "the pixels are the same version after a load";
}

TEST_F(FTextureTest, TheSourcePixelsGoToASectionAndComeBackByteEqualFromFilesAndMemory)
{
	// Two mips of a float format and a 1024 x 512 colour map: the pixels are kept as they are, byte for byte.
	TArray<uint8> Float;
	// RGBA16F takes 8 bytes a pixel, so the 32 + 8 pixels of the two mips make 320 bytes: 256 for
	// mip 0, then 64 for mip 1.
	for (int32 Index = 0; Index < (8 * 4 + 4 * 2) * 8; ++Index) { Float.Add((uint8)(Index * 31 + 7)); }
	const TArray<uint8> Colour = GradientPixels(1024, 512);
	// Pixels is a reference, so the arrays above must outlive this table.
	const struct { const TCHAR* Package; int32 X, Y, Mips; ETextureSourceFormat Format; const TArray<uint8>& Pixels; } Cases[] = {
		{TEXT("/Game/Textures/T_Float"), 8, 4, 2, TSF_RGBA16F, Float},
		{TEXT("/Game/Textures/T_Large"), 1024, 512, 1, TSF_BGRA8, Colour},
		{TEXT("/Temp/Textures/T_Kept"), 1024, 512, 1, TSF_BGRA8, Colour},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Package));
		UE::Testing::UnloadPackages();
		UTexture2D* Texture = NewAsset<UTexture2D>(Case.Package);
		Texture->Source.Init(Case.X, Case.Y, 1, Case.Mips, Case.Format, Case.Pixels.GetData());
		// Guards the table itself: Init takes a bare pointer and cannot see the array's length.
		// For the one-mip cases CalcMipSize(1) is 0, so the same sum holds, 1024 * 512 * 4 =
		// 2097152.
		ASSERT_EQ(Case.Pixels.Num(), Texture->Source.CalcMipSize(0) + Texture->Source.CalcMipSize(1));
		const FGuid SavedId = Texture->Source.GetId();
		FSavePackageArgs Args;
		// Saved through UPackage::Save directly because the result's TotalFileSize is checked
		// below.
		const FSavePackageResultStruct Saved = UPackage::Save(Texture->GetPackage(), Texture, nullptr, Args);
		ASSERT_EQ(Saved.Result, ESavePackageResult::Success);
		// The pixels are in the file once, raw; the document holds only the record that names them.
		EXPECT_GE(Saved.TotalFileSize, Case.Pixels.Num());
		// The 8192 bytes are room for the document. For the large maps base64 would need about 2.8
		// million bytes and a second copy about 4.2 million, so either would break this bound.
		EXPECT_LT(Saved.TotalFileSize, Case.Pixels.Num() + 8192);
		// Only the /Game packages are looked for under the project's Content folder; the /Temp one
		// is checked by loading it again.
		if (FString(Case.Package).StartsWith(TEXT("/Game/")))
		{
			FString Document;
			ASSERT_TRUE(UE::Testing::ReadPackageDocument(FPaths::Combine(Project.Path(), TEXT("Content/Textures"), FPaths::GetBaseFilename(Case.Package) + TEXT(".uasset")), Document));
			EXPECT_FALSE(SourceRecord(Document.ToUtf8()).empty()) << Document.ToUtf8();
			EXPECT_LT(Document.Len(), 8192);
		}

		// With the package still in memory LoadObject could hand back the texture just made, and
		// nothing stored would be read.
		UE::Testing::UnloadPackages();
		// An object path is the package path, a dot and the asset name, as in
		// /Game/Textures/T_Float.T_Float.
		const FString ObjectPath = FString(Case.Package) + TEXT(".") + FPaths::GetBaseFilename(Case.Package);
		UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, *ObjectPath);
		ASSERT_NE(Loaded, nullptr);
		ASSERT_TRUE(Loaded->Source.IsValid());
		EXPECT_EQ(Loaded->Source.GetSizeX(), Case.X);
		EXPECT_EQ(Loaded->Source.GetSizeY(), Case.Y);
		EXPECT_EQ(Loaded->Source.GetNumMips(), Case.Mips);
		EXPECT_EQ(Loaded->Source.GetFormat(), Case.Format);
		EXPECT_EQ(Loaded->Source.GetId(), SavedId) << "the pixels are the same version after a load";
		TArray<uint8> Stored;
		// Mips are joined from the largest down, the order in which Init was given them, so the
		// result can be compared with the whole input.
		for (int32 Mip = 0; Mip < Case.Mips; ++Mip)
		{
			TArray<uint8> MipData;
			ASSERT_TRUE(Loaded->Source.GetMipData(MipData, Mip));
			Stored.Append(MipData);
		}
		EXPECT_TRUE(Stored == Case.Pixels);
	}
}

// The saved package is rewritten as text once, and that text is the starting point of each variant
// below.
TEST_F(FTextureTest, ATexturePackageOfTheEarlierFormLoadsWithOrWithoutADamagedId)
{
	UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Versions"));
	const TArray<uint8> Pixels = GradientPixels(4, 4);
	Texture->Source.Init(4, 4, 1, 1, TSF_BGRA8, Pixels.GetData());
	// Kept as a string, since the id is searched for in the document after the texture itself has
	// been unloaded.
	const FString Id = Texture->Source.GetId().ToString();
	ASSERT_TRUE(SaveAsset(Texture));
	const FString Filename = FPaths::Combine(Project.Path(), TEXT("Content/Textures/T_Versions.uasset"));
	std::string Original;
	// Must come before the unload, because the text is exported from the live texture.
	ASSERT_TRUE(WriteEarlierForm(Filename, Texture->Source, &Original));
	ASSERT_NE(Original.find(" " + Id.ToUtf8()), std::string::npos) << "the id is stored after the pixels";

	UE::Testing::UnloadPackages();
	// Loading twice with an unload between shows that the id is read from the file: one made up at
	// load would differ from Id.
	const FGuid First = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Versions.T_Versions"))->Source.GetId();
	UE::Testing::UnloadPackages();
	const FGuid Second = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Versions.T_Versions"))->Source.GetId();
	EXPECT_EQ(First.ToString(), Id);
	EXPECT_EQ(Second, First);

	// Packages written before the id was kept, and a damaged id: the pixels load, with an id of their own.
	for (const std::string Stored : {std::string(), std::string(" NOTANID")})
	{
		UE::Testing::UnloadPackages();
		std::string Document = Original;
		// The length has one added for the space before the id. An empty replacement leaves the
		// text ending at the base64; the other leaves a word there that is no id.
		Document.replace(Document.find(" " + Id.ToUtf8()), Id.Len() + 1, Stored);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Document.c_str())), *Filename, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Versions.T_Versions"));
		ASSERT_NE(Loaded, nullptr);
		ASSERT_TRUE(Loaded->Source.IsValid()) << Stored;
		EXPECT_TRUE(Loaded->Source.GetId().IsValid());
		EXPECT_NE(Loaded->Source.GetId().ToString(), Id);
		FImage Image;
		ASSERT_TRUE(Loaded->Source.GetMipImage(Image, 0));
		EXPECT_EQ(Image.RawData, Pixels);
	}

	// Saved again, it is written in the new form only.
	UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Versions.T_Versions"));
	// Loaded is the texture of the loop's last round, the one with the damaged id, which is still
	// in memory.
	ASSERT_TRUE(SaveAsset(Loaded));
	FString Resaved;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(Filename, Resaved));
	EXPECT_FALSE(SourceRecord(Resaved.ToUtf8()).empty());
	// The text form puts the format and the byte count before the base64, here 4 * 4 * 4 = 64, so
	// this string would show that it was written again.
	EXPECT_EQ(Resaved.Find(TEXT("TSF_BGRA8 64 ")), INDEX_NONE);
}

// A damaged source must cost only the pixels: the texture object still loads, with an invalid
// source. The text form is damaged first, then the record of the new form.
TEST_F(FTextureTest, ADamagedStoredSourceLoadsAsNoPixels)
{
	UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Damaged"));
	const TArray<uint8> Pixels = GradientPixels(8, 8);
	Texture->Source.Init(8, 8, 1, 1, TSF_BGRA8, Pixels.GetData());
	ASSERT_TRUE(SaveAsset(Texture));
	const FString Filename = FPaths::Combine(Project.Path(), TEXT("Content/Textures/T_Damaged.uasset"));
	FString NewForm;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(Filename, NewForm));
	const std::string Record = SourceRecord(NewForm.ToUtf8());
	// These checks fix the exact spelling that the replacements below search for; 256 is 8 * 8 * 4
	// bytes.
	ASSERT_NE(Record.find("\"SizeX\":8,"), std::string::npos) << Record;
	ASSERT_NE(Record.find("\"Pixels\":{\"section\":0,\"bytes\":256}"), std::string::npos) << Record;
	std::string EarlierForm;
	ASSERT_TRUE(WriteEarlierForm(Filename, Texture->Source, &EarlierForm));
	// The text damages all look for this string. Were it absent, find would give npos and replace
	// would throw.
	ASSERT_NE(EarlierForm.find("8 8 1 1 TSF_BGRA8 256 "), std::string::npos);

	// Each damage of the text form: a size that disagrees with the pixels, a huge size, an unknown format, pixels that are not base64.
	const std::pair<std::string, std::string> TextDamages[] = {
		{"8 8 1 1 TSF_BGRA8 256 ", "8 8 1 1 TSF_BGRA8 300 "},
		{"8 8 1 1 TSF_BGRA8 256 ", "16384 16384 1 1 TSF_BGRA8 1073741824 "},
		{"8 8 1 1 TSF_BGRA8 256 ", "8 8 1 1 TSF_Bogus 256 "},
		{"8 8 1 1 TSF_BGRA8 256 ", "8 8 1 1 TSF_BGRA8 256 !!"},
	};
	// The huge case agrees with itself, 16384 * 16384 * 4 = 1073741824, so only the 256 bytes
	// really stored can give it away.
	for (const std::pair<std::string, std::string>& Damage : TextDamages)
	{
		UE::Testing::UnloadPackages();
		// Each round starts from the undamaged text, so the damages do not add up.
		std::string Document = EarlierForm;
		Document.replace(Document.find(Damage.first), Damage.first.size(), Damage.second);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Document.c_str())), *Filename, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Damaged.T_Damaged"));
		ASSERT_NE(Loaded, nullptr) << Damage.second;
		EXPECT_FALSE(Loaded->Source.IsValid()) << Damage.second;
	}

	// Each damage of the record, in place (same length, so the file's sizes still add up): sizes that
	// disagree with the section, an unknown format, a section the file does not have, a wrong byte count.
	const std::pair<std::string, std::string> RecordDamages[] = {
		{"\"SizeX\":8,", "\"SizeX\":9,"},
		{"\"Mips\":1,", "\"Mips\":2,"},
		{"\"TSF_BGRA8\"", "\"TSF_Bogus\""},
		{"\"section\":0,", "\"section\":3,"},
		{"\"bytes\":256}", "\"bytes\":255}"},
	};
	for (const std::pair<std::string, std::string>& Damage : RecordDamages)
	{
		UE::Testing::UnloadPackages();
		// The file on disk is damaged by the round before, or still in the text form in the first
		// round, so a fresh package is saved each time. Texture is assigned anew because the old
		// object went with the unload.
		Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Damaged"));
		Texture->Source.Init(8, 8, 1, 1, TSF_BGRA8, Pixels.GetData());
		ASSERT_TRUE(SaveAsset(Texture));
		UE::Testing::UnloadPackages();
		TArray<uint8> File;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(File, *Filename));
		// Built with an explicit length because the section holds raw pixels, and a zero byte
		// would otherwise end the string.
		std::string Bytes(reinterpret_cast<const char*>(File.GetData()), File.Num());
		// The first match is the one replaced. With SizeX 9 the record asks for 9 * 8 * 4 = 288
		// bytes, with two mips for 256 + 64 = 320, and the section has 256.
		const size_t At = Bytes.find(Damage.first);
		ASSERT_NE(At, std::string::npos) << Damage.first;
		Bytes.replace(At, Damage.first.size(), Damage.second);
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size()), *Filename));
		UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Damaged.T_Damaged"));
		ASSERT_NE(Loaded, nullptr) << Damage.second;
		EXPECT_FALSE(Loaded->Source.IsValid()) << Damage.second;
	}
}

TEST_F(FTextureTest, TheCheckedInTexturesOfTheEarlierFormLoad)
{
	// The plug-in's own default textures were saved by an earlier build, as text.
	const FString Checked = FPaths::Combine(TEXT(TESKU_PLUGIN_CONTENT), TEXT("Materials/T_Tesku_DefaultORM.uasset"));
	FString Document;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Document, *Checked));
	// Makes sure the asset is still of the earlier form; if it were saved again, this test would
	// no longer cover that form. The space after the colon shows an indented layout, unlike the
	// compact one that WriteEarlierForm makes.
	ASSERT_TRUE(Document.Contains(TEXT("\"version\": 1,")));
	const FString Copy = FPaths::Combine(Project.Path(), TEXT("Content/Textures/T_Checked.uasset"));
	// Both the folder and the asset name are replaced inside the document, so that the names in it
	// agree with the path the copy is loaded from. The checked-in file is only read.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Document.Replace(TEXT("/Tesku/Materials/"), TEXT("/Game/Textures/"))
		.Replace(TEXT("T_Tesku_DefaultORM"), TEXT("T_Checked")), *Copy, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Checked.T_Checked"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_TRUE(Loaded->Source.IsValid());
	TArray<uint8> Mip;
	ASSERT_TRUE(Loaded->Source.GetMipData(Mip, 0));
	EXPECT_GT(Mip.Num(), 0);
}

TEST_F(FTextureTest, TransientTexturesHoldRunTimePixelsOfTheirFormat)
{
	UTexture2D* Texture = UTexture2D::CreateTransient(64, 32);
	ASSERT_NE(Texture, nullptr);
	EXPECT_TRUE(Texture->HasAnyFlags(RF_Transient));
	EXPECT_EQ(Texture->GetSizeX(), 64);
	EXPECT_EQ(Texture->GetSizeY(), 32);
	EXPECT_EQ(Texture->GetPixelFormat(), PF_B8G8R8A8);
	// Run-time pixels live in the platform mip, 64 * 32 * 4 = 8192 bytes, and the source stays
	// empty.
	EXPECT_EQ(Texture->GetPlatformMip0().Num(), 64 * 32 * 4);
	EXPECT_FALSE(Texture->Source.IsValid());

	const TArray<uint8> Pixels = GradientPixels(2, 2);
	UTexture2D* Filled = UTexture2D::CreateTransient(2, 2, PF_B8G8R8A8, NAME_None, Pixels);
	ASSERT_NE(Filled, nullptr);
	EXPECT_EQ(Filled->GetPlatformMip0(), Pixels);

	// A refusal gives null and no partly made texture: an empty or negative side, a side over the
	// limit, a format not made here, or 16 bytes of pixels where 4 * 4 * 4 = 64 are needed.
	EXPECT_EQ(UTexture2D::CreateTransient(0, 4), nullptr);
	EXPECT_EQ(UTexture2D::CreateTransient(4, -1), nullptr);
	EXPECT_EQ(UTexture2D::CreateTransient(40000, 4), nullptr);
	EXPECT_EQ(UTexture2D::CreateTransient(4, 4, PF_DXT1), nullptr) << "compressed formats are not made here";
	EXPECT_EQ(UTexture2D::CreateTransient(4, 4, PF_B8G8R8A8, NAME_None, Pixels), nullptr) << "pixels of another size";
}

// Ownership passes only when the shape is accepted and the byte count fits it exactly; otherwise
// the caller's array must be left whole.
TEST(FTextureSourceBuffer, PixelsGivenByMoveAreKeptAsTheyAreOrRefusedUntouched)
{
	struct FCase
	{
		const char* Name;
		int32 X, Y, Mips;
		// Stated apart from the shape so that the two can disagree. The refused shape has 0 * 2 *
		// 4 = 0 bytes, so its count fits and only the zero width is at fault.
		int32 Bytes;
		bool bTaken;
	};
	const FCase Cases[] = {
		{"one mip", 4, 2, 1, 4 * 2 * 4, true},
		{"two mips", 4, 2, 2, (4 * 2 + 2 * 1) * 4, true},
		{"a byte short", 4, 2, 1, 4 * 2 * 4 - 1, false},
		{"a byte over", 4, 2, 1, 4 * 2 * 4 + 1, false},
		{"a refused shape", 0, 2, 1, 0, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<uint8> Given;
		for (int32 Index = 0; Index < Case.Bytes; ++Index) { Given.Add((uint8)(Index * 29 + 3)); }
		// A real copy, taken before the move, since Given is empty after a buffer is accepted.
		const TArray<uint8> Expected = Given;
		// Comparing this address later tells a buffer taken over from an equal copy.
		const uint8* Buffer = Given.GetData();
		FTextureSource Source;
		// MoveTemp is only a cast and moves nothing by itself; Init decides whether to take the
		// array. That is why Given can still be read after a refusal.
		Source.Init(Case.X, Case.Y, 1, Case.Mips, TSF_BGRA8, MoveTemp(Given));
		EXPECT_EQ(Source.IsValid(), Case.bTaken);
		if (!Case.bTaken)
		{
			EXPECT_TRUE(Given == Expected) << "a refused buffer stays the caller's";
			continue;
		}
		EXPECT_TRUE(Given.IsEmpty());
		EXPECT_EQ(Source.LockMipReadOnly(0), Buffer) << "the buffer itself is kept, not a copy";
		TArray<uint8> Stored;
		for (int32 Mip = 0; Mip < Case.Mips; ++Mip)
		{
			TArray<uint8> MipData;
			ASSERT_TRUE(Source.GetMipData(MipData, Mip));
			Stored.Append(MipData);
		}
		EXPECT_TRUE(Stored == Expected);
	}

	// An image given by move: the same source as one given by reference, its buffer taken over.
	FImage Image(3, 2, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	for (int32 Index = 0; Index < Image.RawData.Num(); ++Index) { Image.RawData[Index] = (uint8)(Index * 17); }
	FTextureSource ByReference;
	// Must come before the move below, which leaves the image without pixels.
	ByReference.Init(Image);
	const uint8* ImageBuffer = Image.RawData.GetData();
	FTextureSource ByMove;
	ByMove.Init(MoveTemp(Image));
	ASSERT_TRUE(ByMove.IsValid());
	EXPECT_TRUE(Image.RawData.IsEmpty());
	EXPECT_EQ(ByMove.LockMipReadOnly(0), ImageBuffer);
	EXPECT_EQ(ByMove.GetFormat(), ByReference.GetFormat());
	TArray<uint8> FromMove, FromReference;
	ASSERT_TRUE(ByMove.GetMipData(FromMove, 0));
	ASSERT_TRUE(ByReference.GetMipData(FromReference, 0));
	EXPECT_TRUE(FromMove == FromReference);
}

// Run in both directions, because a source that copied only when the copy was written would still
// let an edit of the original reach the copy.
TEST(FTextureSourceBuffer, ACopySharesThePixelsUntilEitherIsWritten)
{
	const TArray<uint8> Pixels = GradientPixels(8, 4);
	for (const bool bWriteTheCopy : {false, true})
	{
		SCOPED_TRACE(bWriteTheCopy ? "the copy written" : "the original written");
		FTextureSource Original;
		Original.Init(8, 4, 1, 1, TSF_BGRA8, Pixels.GetData());
		FTextureSource Copy = Original;
		EXPECT_EQ(Copy.LockMipReadOnly(0), Original.LockMipReadOnly(0)) << "a copy takes no second buffer";
		FTextureSource& Written = bWriteTheCopy ? Copy : Original;
		const FTextureSource& Other = bWriteTheCopy ? Original : Copy;
		// A lock for writing is the point where shared pixels are parted: the writer gets a buffer
		// of its own and the other keeps the old one.
		uint8* Mip = Written.LockMip(0);
		ASSERT_NE(Mip, nullptr);
		// The gradient's first byte is 0, so 201 is a real change.
		Mip[0] = 201;
		Written.UnlockMip(0);
		TArray<uint8> OtherMip, WrittenMip;
		ASSERT_TRUE(Other.GetMipData(OtherMip, 0));
		ASSERT_TRUE(Written.GetMipData(WrittenMip, 0));
		EXPECT_TRUE(OtherMip == Pixels) << "the other keeps its pixels";
		EXPECT_EQ(WrittenMip[0], 201);
		EXPECT_NE(Written.GetId(), Other.GetId());
		// Held alone now, it is written in place.
		const uint8* Held = Written.LockMipReadOnly(0);
		EXPECT_EQ(Written.LockMip(0), Held);
		Written.UnlockMip(0);
	}
}

// Lets a test switch on the writing of packages on a worker and puts the setting back afterwards,
// so that tests run later write in place.
class FTextureBackgroundSaveTest : public FTextureTest
{
protected:
	void TearDown() override
	{
		// Done here and not at the end of the test, since a failed ASSERT leaves the test body
		// early.
		UE::Testing::SetPackageBackgroundBytes(0);
		FTextureTest::TearDown();
	}

	static TArray<uint8> FileBytes(const FString& Filename)
	{
		TArray<uint8> Bytes;
		// EXPECT is used because ASSERT needs a function that returns void. On failure the array
		// is empty, so the caller's comparison fails too.
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Filename));
		return Bytes;
	}
};

// The game thread edits the source while SaveAsset waits for the worker, and the file must still
// hold the pixels and the id of the moment of the call.
TEST_F(FTextureBackgroundSaveTest, ATexturePackageWrittenOnAWorkerIsTheSourceAtTheCallWhileTheGameThreadEditsIt)
{
	enum class EEdit { None, ThroughALock, NewPixels };
	const struct { const char* Name; EEdit Edit; } Cases[] = {
		{"left alone", EEdit::None},
		{"written through a lock during the write", EEdit::ThroughALock},
		{"given new pixels during the write", EEdit::NewPixels},
	};
	const FString Filename = Project.Path() / TEXT("Content/Textures/T_Saved.uasset");
	const TArray<uint8> Pixels = GradientPixels(64, 32);
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A threshold of one byte sends even this small package to the worker; 0 has it written in
		// place.
		UE::Testing::SetPackageBackgroundBytes(1);
		UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Saved"));
		Texture->Source.Init(64, 32, 1, 1, TSF_BGRA8, Pixels.GetData());
		// The edits below give the source another id, so this one marks the state that the file
		// must hold.
		const FGuid AtCall = Texture->Source.GetId();
		const uint8* Buffer = Texture->Source.LockMipReadOnly(0);
		bool bRan = false;
		const uint8* LockedInPass = nullptr;
		// The task is queued before the save and runs when the save lets the game thread's loop
		// turn. It captures locals by reference, so it has to run before this round ends; bRan
		// checks that it did.
		AsyncTask(ENamedThreads::GameThread, [&]() {
			bRan = true;
			if (Case.Edit == EEdit::ThroughALock)
			{
				uint8* Mip = Texture->Source.LockMip(0);
				LockedInPass = Mip;
				// The whole mip, 64 * 32 * 4 = 8192 bytes, is overwritten, so any part written
				// from the edited buffer would show up in the file.
				for (int32 Index = 0; Index < 64 * 32 * 4; ++Index) { Mip[Index] = 7; }
				Texture->Source.UnlockMip(0);
			}
			else if (Case.Edit == EEdit::NewPixels) { Texture->Source.Init(4, 4, 1, 1, TSF_BGRA8); }
		});
		const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
		ASSERT_TRUE(SaveAsset(Texture));
		EXPECT_TRUE(bRan) << "the loop ran while the file was written";
		// One more background file proves that the worker path was taken; a write in place would
		// leave the count alone.
		EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before + 1);
		// Read at once, because the saves below overwrite the same file.
		const TArray<uint8> Written = FileBytes(Filename);
		if (Case.Edit == EEdit::ThroughALock)
		{
			ASSERT_NE(LockedInPass, nullptr);
			EXPECT_EQ(Texture->Source.LockMipReadOnly(0)[0], 7) << "the source keeps its edit";
		}
		if (Case.Edit == EEdit::None)
		{
			// The same state written in place, from the pixels as they are and from a copy of them (a
			// mip open for writing), makes the same bytes.
			UE::Testing::SetPackageBackgroundBytes(0);
			ASSERT_TRUE(SaveAsset(Texture));
			EXPECT_EQ(FileBytes(Filename), Written);
			UE::Testing::SetPackageBackgroundBytes(1);
			// The lock stays open across the save on purpose. The id changes only at the unlock,
			// which comes after the last save, so the file still carries AtCall.
			ASSERT_NE(Texture->Source.LockMip(0), nullptr);
			ASSERT_TRUE(SaveAsset(Texture));
			EXPECT_EQ(FileBytes(Filename), Written);
			EXPECT_EQ(Texture->Source.LockMipReadOnly(0), Buffer) << "once the saves let go, a lock writes the pixels in place";
			Texture->Source.UnlockMip(0);
		}
		// Drops the edited texture, so that the load below reads the file and not the object in
		// memory.
		UE::Testing::UnloadPackages();
		const UTexture2D* Back = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Saved.T_Saved"));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(Back->Source.GetId(), AtCall) << "the file is the source at the call";
		TArray<uint8> Mip;
		ASSERT_TRUE(Back->Source.GetMipData(Mip, 0));
		EXPECT_TRUE(Mip == Pixels);
		UE::Testing::UnloadPackages();
	}
}

// Textures: the source pixels and their mips, settings, save and load of the pixels (and a damaged
// stored source refused), transient textures and the size limit.
#include <string>
#include "Engine/Texture2D.h"
#include "ImageCore.h"
#include "Misc/FileHelper.h"
#include "MaterialTestSupport.h"
#include "Testing/PackageTesting.h"

using FTextureTest = FMaterialSuiteTest;

namespace
{
	TArray<uint8> GradientPixels(int32 Width, int32 Height)
	{
		TArray<uint8> Pixels;
		for (int32 Y = 0; Y < Height; ++Y)
		{
			for (int32 X = 0; X < Width; ++X)
			{
				Pixels.Append({(uint8)(X * 7), (uint8)(Y * 13), (uint8)(X ^ Y), (uint8)(255 - X)});
			}
		}
		return Pixels;
	}
}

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
	EXPECT_EQ(Source.CalcMipSize(0), 32);
	EXPECT_EQ(Source.CalcMipSize(1), 8);
	EXPECT_EQ(Source.CalcMipSize(2), 0);
	ASSERT_TRUE(Source.GetMipImage(Image, 0, 0, 1));
	EXPECT_EQ(Image.SizeX, 2);
	EXPECT_EQ(Image.SizeY, 1);
	EXPECT_EQ(Image.Format, ERawImageFormat::BGRA8);
	EXPECT_EQ(Image.GammaSpace, EGammaSpace::sRGB);
	EXPECT_EQ(Image.RawData, GradientPixels(2, 1));
	EXPECT_FALSE(Source.GetMipImage(Image, 1, 0, 0)) << "one block only";

	const FGuid Before = Source.GetId();
	uint8* Mip = Source.LockMip(0);
	ASSERT_NE(Mip, nullptr);
	Mip[0] = 9;
	Source.UnlockMip(0);
	EXPECT_NE(Source.GetId(), Before) << "edited pixels are a new version";
	EXPECT_EQ(Source.LockMip(5), nullptr);

	// Shapes the engine never keeps are refused whole.
	const struct { int32 X, Y, Slices, Mips; ETextureSourceFormat Format; } Refused[] = {
		{0, 4, 1, 1, TSF_BGRA8}, {4, 4, 1, 0, TSF_BGRA8}, {4, 4, 1, 1, TSF_Invalid}, {20000, 4, 1, 1, TSF_G8}, {16384, 16384, 1, 1, TSF_RGBA32F}};
	for (const auto& Case : Refused)
	{
		FTextureSource Bad;
		Bad.Init(Case.X, Case.Y, Case.Slices, Case.Mips, Case.Format);
		EXPECT_FALSE(Bad.IsValid()) << Case.X << "x" << Case.Y;
	}

	// A linear image gives a linear one back; a float one keeps its format.
	FImage Linear(3, 3, ERawImageFormat::RGBA32F, EGammaSpace::Linear);
	Linear.SetPixelLinear(1, 1, FLinearColor(2.0f, 0.5f, 0.25f, 1.0f));
	Source.Init(Linear);
	EXPECT_EQ(Source.GetFormat(), TSF_RGBA32F);
	ASSERT_TRUE(Source.GetMipImage(Image, 0));
	EXPECT_TRUE(Image.GetPixelLinear(1, 1).Equals(FLinearColor(2.0f, 0.5f, 0.25f, 1.0f)));
}

TEST_F(FTextureTest, PixelsAndSettingsSurviveSaveAndLoad)
{
	UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Normal"));
	const TArray<uint8> Pixels = GradientPixels(16, 8);
	Texture->Source.Init(16, 8, 1, 1, TSF_BGRA8, Pixels.GetData());
	Texture->SRGB = false;
	Texture->CompressionSettings = TC_Normalmap;
	Texture->LODGroup = TEXTUREGROUP_WorldNormalMap;
	Texture->bFlipGreenChannel = true;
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
	ASSERT_TRUE(Loaded->Source.IsValid());
	EXPECT_EQ(Loaded->Source.GetSizeX(), 16);
	EXPECT_EQ(Loaded->Source.GetSizeY(), 8);
	FImage Image;
	ASSERT_TRUE(Loaded->Source.GetMipImage(Image, 0));
	EXPECT_EQ(Image.RawData, Pixels);
	EXPECT_EQ(Image.GammaSpace, EGammaSpace::Linear) << "the texture is not sRGB";
	EXPECT_EQ(Loaded->Source.GetId(), SavedId) << "the pixels are the same version after a load";
}

TEST_F(FTextureTest, TheSourceIdIsKeptByLoadsAndAStoredTextWithoutOrWithADamagedIdStillGivesThePixels)
{
	UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Versions"));
	const TArray<uint8> Pixels = GradientPixels(4, 4);
	Texture->Source.Init(4, 4, 1, 1, TSF_BGRA8, Pixels.GetData());
	const FString Id = Texture->Source.GetId().ToString();
	ASSERT_TRUE(SaveAsset(Texture));
	const FString Filename = FPaths::Combine(Project.Path(), TEXT("Content/Textures/T_Versions.uasset"));
	FString Original;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(Filename, Original));
	ASSERT_TRUE(Original.Contains(TEXT(" ") + Id)) << "the id is stored after the pixels";

	UE::Testing::UnloadPackages();
	const FGuid First = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Versions.T_Versions"))->Source.GetId();
	UE::Testing::UnloadPackages();
	const FGuid Second = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Versions.T_Versions"))->Source.GetId();
	EXPECT_EQ(First.ToString(), Id);
	EXPECT_EQ(Second, First);

	// Packages written before the id was kept, and a damaged id: the pixels load, with an id of their own.
	for (const FString& Stored : {FString(), FString(TEXT(" NOTANID"))})
	{
		UE::Testing::UnloadPackages();
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Original.Replace(*(TEXT(" ") + Id), *Stored), *Filename));
		UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Versions.T_Versions"));
		ASSERT_NE(Loaded, nullptr);
		ASSERT_TRUE(Loaded->Source.IsValid()) << TCHAR_TO_UTF8(*Stored);
		EXPECT_TRUE(Loaded->Source.GetId().IsValid());
		EXPECT_NE(Loaded->Source.GetId().ToString(), Id);
		FImage Image;
		ASSERT_TRUE(Loaded->Source.GetMipImage(Image, 0));
		EXPECT_EQ(Image.RawData, Pixels);
	}
}

TEST_F(FTextureTest, ADamagedStoredSourceLoadsAsNoPixels)
{
	UTexture2D* Texture = NewAsset<UTexture2D>(TEXT("/Game/Textures/T_Damaged"));
	const TArray<uint8> Pixels = GradientPixels(8, 8);
	Texture->Source.Init(8, 8, 1, 1, TSF_BGRA8, Pixels.GetData());
	ASSERT_TRUE(SaveAsset(Texture));
	const FString Filename = FPaths::Combine(Project.Path(), TEXT("Content/Textures/T_Damaged.uasset"));
	FString Original;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(Filename, Original));
	ASSERT_TRUE(Original.Contains(TEXT("8 8 1 1 TSF_BGRA8 256 ")));

	// Each damage: a size that disagrees with the pixels, a huge size, pixels that are not base64.
	const TPair<const TCHAR*, const TCHAR*> Damages[] = {
		{TEXT("8 8 1 1 TSF_BGRA8 256 "), TEXT("8 8 1 1 TSF_BGRA8 300 ")},
		{TEXT("8 8 1 1 TSF_BGRA8 256 "), TEXT("16384 16384 1 1 TSF_BGRA8 1073741824 ")},
		{TEXT("8 8 1 1 TSF_BGRA8 256 "), TEXT("8 8 1 1 TSF_Bogus 256 ")},
		{TEXT("8 8 1 1 TSF_BGRA8 256 "), TEXT("8 8 1 1 TSF_BGRA8 256 !!")},
	};
	for (const TPair<const TCHAR*, const TCHAR*>& Damage : Damages)
	{
		UE::Testing::UnloadPackages();
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Original.Replace(Damage.Key, Damage.Value), *Filename));
		UTexture2D* Loaded = LoadObject<UTexture2D>(nullptr, TEXT("/Game/Textures/T_Damaged.T_Damaged"));
		ASSERT_NE(Loaded, nullptr) << TCHAR_TO_UTF8(Damage.Value);
		EXPECT_FALSE(Loaded->Source.IsValid()) << TCHAR_TO_UTF8(Damage.Value);
	}
}

TEST_F(FTextureTest, TransientTexturesHoldRunTimePixelsOfTheirFormat)
{
	UTexture2D* Texture = UTexture2D::CreateTransient(64, 32);
	ASSERT_NE(Texture, nullptr);
	EXPECT_TRUE(Texture->HasAnyFlags(RF_Transient));
	EXPECT_EQ(Texture->GetSizeX(), 64);
	EXPECT_EQ(Texture->GetSizeY(), 32);
	EXPECT_EQ(Texture->GetPixelFormat(), PF_B8G8R8A8);
	EXPECT_EQ(Texture->GetPlatformMip0().Num(), 64 * 32 * 4);
	EXPECT_FALSE(Texture->Source.IsValid());

	const TArray<uint8> Pixels = GradientPixels(2, 2);
	UTexture2D* Filled = UTexture2D::CreateTransient(2, 2, PF_B8G8R8A8, NAME_None, Pixels);
	ASSERT_NE(Filled, nullptr);
	EXPECT_EQ(Filled->GetPlatformMip0(), Pixels);

	EXPECT_EQ(UTexture2D::CreateTransient(0, 4), nullptr);
	EXPECT_EQ(UTexture2D::CreateTransient(4, -1), nullptr);
	EXPECT_EQ(UTexture2D::CreateTransient(40000, 4), nullptr);
	EXPECT_EQ(UTexture2D::CreateTransient(4, 4, PF_DXT1), nullptr) << "compressed formats are not made here";
	EXPECT_EQ(UTexture2D::CreateTransient(4, 4, PF_B8G8R8A8, NAME_None, Pixels), nullptr) << "pixels of another size";
}

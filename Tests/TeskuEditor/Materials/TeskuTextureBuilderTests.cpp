// Texture assets from pixels and encoded images, their role settings, and the packed ORM texture
// with its index-of-refraction conversion.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Async/Async.h"
#include "Templates/Casts.h"
#include "Engine/Texture2D.h"
#include "Engine/TextureSource.h"
#include "ImageUtils.h"
#include "Import/TeskuTextureBuilder.h"
#include "Import/TeskuTexturePixels.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/EngineLoop.h"
#include "TempFolder.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

namespace
{
	// Fills one solid colour and encodes it as PNG. PNG is lossless, so a test can compare a
	// decoded texel with Colour exactly.
	TArray<uint8> TexturePng(int32 Width, int32 Height, FColor Colour)
	{
		TArray<FColor> Colours;
		Colours.Init(Colour, Width * Height);
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(Width, Height, Colours, Png);
		return Png;
	}

	// Bitwise CRC-32 as PNG chunks use it: the register starts as all ones, takes each byte at its
	// low end, and is complemented on return.
	uint32 TextureCrc(const uint8* Data, size_t Size)
	{
		uint32 Crc = 0xFFFFFFFFu;
		for (size_t Index = 0; Index < Size; ++Index)
		{
			Crc ^= Data[Index];
			// 0u - (Crc & 1u) is all ones when the low bit is set and zero otherwise, so the
			// polynomial is applied only for a set bit, without a branch.
			for (int Bit = 0; Bit < 8; ++Bit) { Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u))); }
		}
		return ~Crc;
	}

	/** A PNG whose header claims the size, with a correct header checksum. */
	TArray<uint8> PngClaiming(int32 Width, int32 Height)
	{
		// Starts from a real 2x2 image, so the rest of the stream is well formed and only the
		// claimed size disagrees with the pixel data.
		TArray<uint8> Png = TexturePng(2, 2, FColor::White);
		// PNG integers are big-endian: byte 0 takes the top eight bits. 20000 is 0x4E20 and is
		// written as 00 00 4E 20.
		auto Put = [&](int32 At, uint32 Value) { for (int32 Byte = 0; Byte < 4; ++Byte) { Png[At + Byte] = uint8(Value >> (24 - 8 * Byte)); } };
		// The signature takes 8 bytes, then the header chunk's length and type 4 each, so width
		// starts at 16 and height at 20.
		Put(16, uint32(Width));
		Put(20, uint32(Height));
		// Must come after both sizes are written. The checksum covers the 4 type bytes at 12 and
		// the 13 data bytes after them, 17 in all, and is stored right behind them at 12 + 17 =
		// 29.
		Put(29, TextureCrc(Png.GetData() + 12, 17));
		return Png;
	}

	// Reads one texel from mip 0 of the source data, not from the compressed platform data. It
	// fetches the whole mip on each call, so tests that compare a full image fetch the mip once
	// themselves.
	FColor TexelOf(const UTexture2D* Texture, int32 X, int32 Y)
	{
		TArray<uint8> Mip;
		EXPECT_TRUE(Texture->Source.GetMipData(Mip, 0));
		// Four bytes per texel, rows packed without padding. In a 2x1 texture, texel (1, 0) starts
		// at byte 4. The 64-bit cast keeps the product from overflowing on large textures.
		const int64 At = (int64(Y) * Texture->Source.GetSizeX() + X) * 4;
		// The source is stored blue, green, red, alpha while FColor's constructor takes red first,
		// hence the order 2, 1, 0, 3.
		return FColor(Mip[At + 2], Mip[At + 1], Mip[At + 0], Mip[At + 3]);
	}

	// Gives each test a project directory of its own for the packages the builder makes.
	class FTextureBuilderTest : public testing::Test
	{
	protected:
		void SetUp() override { UE::Testing::SetProjectDir(Project.Path()); }
		void TearDown() override
		{
			// Packages are unloaded while the project directory still points at the temporary
			// folder; resetting first would unload them under another directory.
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
		}
		// Still exists during TearDown, because gtest runs TearDown before it destroys the
		// fixture.
		FTempFolder Project;
		// The builder appends here, so messages add up over the calls of one test, and a single
		// check at the end covers every call that was given this array.
		TArray<FString> Warnings;
		const FString Folder = TEXT("/Game/Tesku/Textures");
	};
}

// Builds the same two pixels once per role and checks the settings the role decides, next to those
// that stay the same for all roles.
TEST_F(FTextureBuilderTest, EachRoleGivesItsSettings)
{
	struct FCase
	{
		ETeskuTextureRole Role;
		bool bSrgb;
		TextureCompressionSettings Compression;
		TextureGroup Group;
		bool bFlipGreen;
	};
	// Only Color is sRGB and only Normal flips green. The three single-purpose mask roles share
	// their settings with the packed Orm role.
	const FCase Cases[] = {
		{ETeskuTextureRole::Color, true, TC_Default, TEXTUREGROUP_World, false},
		{ETeskuTextureRole::Normal, false, TC_Normalmap, TEXTUREGROUP_WorldNormalMap, true},
		{ETeskuTextureRole::Orm, false, TC_Masks, TEXTUREGROUP_WorldSpecular, false},
		{ETeskuTextureRole::Metallic, false, TC_Masks, TEXTUREGROUP_WorldSpecular, false},
		{ETeskuTextureRole::Roughness, false, TC_Masks, TEXTUREGROUP_WorldSpecular, false},
		{ETeskuTextureRole::Data, false, TC_Default, TEXTUREGROUP_World, false},
	};
	// Two texels in blue, green, red, alpha order. The second, {40, 50, 60, 255}, must therefore
	// read back as FColor(60, 50, 40, 255).
	const TArray<uint8> Pixels = {10, 20, 30, 255, 40, 50, 60, 255};
	for (const FCase& Case : Cases)
	{
		// The role's number makes the name unique, so a case creates a new texture instead of
		// updating the one before it.
		const FString Name = FString::Printf(TEXT("T_Role%d"), int32(Case.Role));
		SCOPED_TRACE(Name.ToUtf8());
		// Only the Color case passes a size limit, 1024. The others pass 0 and must end up with
		// MaxTextureSize 0.
		UTexture2D* Texture = FTeskuTextureBuilder::CreateTextureFromPixels(Pixels, 2, 1, Folder, Name, Case.Role, Case.Role == ETeskuTextureRole::Color ? 1024 : 0, Warnings);
		ASSERT_NE(Texture, nullptr);
		// An object path is the package path, a dot, and the asset name, which here equals the
		// package's short name.
		EXPECT_EQ(Texture->GetPathName(), Folder + TEXT("/") + Name + TEXT(".") + Name);
		EXPECT_EQ(Texture->SRGB, Case.bSrgb);
		EXPECT_EQ(Texture->CompressionSettings, Case.Compression);
		EXPECT_EQ(Texture->LODGroup, Case.Group);
		EXPECT_EQ(Texture->bFlipGreenChannel, Case.bFlipGreen);
		EXPECT_EQ(Texture->MipGenSettings, TMGS_FromTextureGroup);
		EXPECT_EQ(Texture->MaxTextureSize, Case.Role == ETeskuTextureRole::Color ? 1024 : 0);
		EXPECT_EQ(Texture->Source.GetSizeX(), 2);
		EXPECT_EQ(Texture->Source.GetSizeY(), 1);
		EXPECT_EQ(Texture->Source.GetNumMips(), 1);
		EXPECT_EQ(Texture->Source.GetFormat(), TSF_BGRA8);
		EXPECT_EQ(TexelOf(Texture, 1, 0), FColor(60, 50, 40, 255));
		EXPECT_TRUE(Texture->GetPackage()->IsDirty());
		EXPECT_TRUE(Texture->HasAnyFlags(RF_Public | RF_Standalone));
	}
	EXPECT_TRUE(Warnings.IsEmpty());
}

// Building under a taken name must refill the existing object, so that pointers already held to it
// stay good, and must replace size and role settings together.
TEST_F(FTextureBuilderTest, ARecreatedNameUpdatesTheSameTexture)
{
	UTexture2D* First = FTeskuTextureBuilder::CreateTextureFromPixels({1, 2, 3, 4}, 1, 1, Folder, TEXT("T_Same"), ETeskuTextureRole::Color, 0, Warnings);
	ASSERT_NE(First, nullptr);
	// Sixteen bytes, 2 x 2 x 4: both the size and the role differ from the first call, so stale
	// values of either would show.
	const TArray<uint8> Larger = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6};
	UTexture2D* Second = FTeskuTextureBuilder::CreateTextureFromPixels(Larger, 2, 2, Folder, TEXT("T_Same"), ETeskuTextureRole::Normal, 0, Warnings);
	EXPECT_EQ(Second, First);
	EXPECT_EQ(First->Source.GetSizeX(), 2);
	EXPECT_TRUE(First->bFlipGreenChannel);
	EXPECT_TRUE(Warnings.IsEmpty());
}

// Checks that a large copy lets the game thread's queue run meanwhile, and that the existing
// texture is changed only after the copy. A 1x1 texture stands under the name first, so its size
// tells whether it was touched.
TEST_F(FTextureBuilderTest, LargePixelsAreCopiedWithTheLoopRunningBeforeTheTextureIsTouched)
{
	constexpr int32 Width = 1024, Height = 512;
	TArray<uint8> Pixels;
	Pixels.SetNumUninitialized(Width * Height * 4);
	// A row is 1024 * 4 = 4096 bytes, and 4096 * 7 is a multiple of 256, so the first term alone
	// would repeat in every row. Index >> 12 adds the row number, which makes neighbouring rows
	// differ and exposes a row copied to the wrong place.
	for (int32 Index = 0; Index < Pixels.Num(); ++Index) { Pixels[Index] = uint8(Index * 7 + (Index >> 12)); }
	UTexture2D* Earlier = FTeskuTextureBuilder::CreateTextureFromPixels({1, 2, 3, 4}, 1, 1, Folder, TEXT("T_Looped"), ETeskuTextureRole::Color, 0, Warnings);
	ASSERT_NE(Earlier, nullptr);
	bool bRan = false;
	int32 SizeInPass = 0;
	// Queued from the test's own thread, so it does not run here but when that thread next
	// processes its tasks. The captured locals must outlive it, which holds as long as it runs
	// before the test returns.
	AsyncTask(ENamedThreads::GameThread, [Earlier, &bRan, &SizeInPass] {
		bRan = true;
		SizeInPass = Earlier->Source.GetSizeX();
	});
	UTexture2D* Texture = FTeskuTextureBuilder::CreateTextureFromPixels(Pixels, Width, Height, Folder, TEXT("T_Looped"), ETeskuTextureRole::Normal, 0, Warnings);
	// The pass ran during the copy, and saw the texture as it was.
	EXPECT_TRUE(bRan);
	// One is the width of the first texture; 1024 here would mean the texture was changed before
	// the copy had finished.
	EXPECT_EQ(SizeInPass, 1);
	// One more frame passes before the result is read, so the checks below also hold after later
	// game-thread work.
	FEngineLoop::TickOnce();
	ASSERT_EQ(Texture, Earlier);
	EXPECT_EQ(Texture->Source.GetSizeX(), Width);
	EXPECT_EQ(Texture->Source.GetSizeY(), Height);
	EXPECT_TRUE(Texture->bFlipGreenChannel);
	TArray<uint8> Mip;
	ASSERT_TRUE(Texture->Source.GetMipData(Mip, 0));
	EXPECT_TRUE(Mip == Pixels);
	EXPECT_TRUE(Warnings.IsEmpty());
}

// Runs five refused inputs through one warning list, then compares the list as a whole, which
// fixes the wording, the order and the count of one message per refused build.
TEST_F(FTextureBuilderTest, BadBuffersAndImagesGiveTheirWarningAndNoTexture)
{
	EXPECT_EQ(FTeskuTextureBuilder::CreateTextureFromPixels(TArray<uint8>(), 4, 4, Folder, TEXT("T_Empty"), ETeskuTextureRole::Color, 0, Warnings), nullptr);
	TArray<uint8> Sixty;
	// A 4x4 image needs 64 bytes, so 60 is exactly one texel short.
	Sixty.SetNumZeroed(60);
	EXPECT_EQ(FTeskuTextureBuilder::CreateTextureFromPixels(Sixty, 4, 4, Folder, TEXT("T_Short"), ETeskuTextureRole::Color, 0, Warnings), nullptr);
	// Sixty bytes would fit 1x15, so it is the zero width and not a small buffer that makes this
	// size unacceptable.
	EXPECT_EQ(FTeskuTextureBuilder::CreateTextureFromPixels(Sixty, 0, 15, Folder, TEXT("T_Zero"), ETeskuTextureRole::Color, 0, Warnings), nullptr);
	const TArray<uint8> Garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
	EXPECT_EQ(FTeskuTextureBuilder::CreateTextureFromUsd(Garbage, Folder, TEXT("T_Garbage"), ETeskuTextureRole::Color, 0, Warnings), nullptr);
	// The header is well formed and its checksum matches, so the refusal has to come from the
	// size: 20000 x 20000 texels would take 1.6 GB at four bytes each.
	const TArray<uint8> Huge = PngClaiming(20000, 20000);
	int32 Width = 0;
	int32 Height = 0;
	// Takes no warning list, so this failed read adds nothing to the messages compared below.
	EXPECT_FALSE(FTeskuTextureBuilder::ReadImageSize(Huge, Width, Height));
	EXPECT_EQ(FTeskuTextureBuilder::CreateTextureFromUsd(Huge, Folder, TEXT("T_Huge"), ETeskuTextureRole::Color, 0, Warnings), nullptr);
	EXPECT_EQ(Warnings, TArray<FString>({
		TEXT("Texture T_Empty: pixel buffer does not match 4x4."),
		TEXT("Texture T_Short: pixel buffer does not match 4x4."),
		TEXT("Texture T_Zero: pixel buffer does not match 0x15."),
		TEXT("Could not decode texture T_Garbage (12 bytes); skipped."),
		FString::Printf(TEXT("Could not decode texture T_Huge (%d bytes); skipped."), Huge.Num()),
	}));
	// FindPackage looks only at packages in memory, so null shows that the buffer was refused
	// before a package was created for it.
	EXPECT_EQ(FindPackage(nullptr, *(Folder + TEXT("/T_Short"))), nullptr) << "nothing is made for a refused buffer";
}

// Uses a 3x5 image because unequal sides reveal swapped width and height, and reads the last
// texel, (2, 4), to reach the far corner.
TEST_F(FTextureBuilderTest, AnEncodedImageBecomesATextureOfItsSize)
{
	const TArray<uint8> Png = TexturePng(3, 5, FColor(200, 100, 50, 255));
	int32 Width = 0;
	int32 Height = 0;
	ASSERT_TRUE(FTeskuTextureBuilder::ReadImageSize(Png, Width, Height));
	EXPECT_EQ(Width, 3);
	EXPECT_EQ(Height, 5);
	UTexture2D* Texture = FTeskuTextureBuilder::CreateTextureFromUsd(Png, Folder, TEXT("T_Png"), ETeskuTextureRole::Color, 0, Warnings);
	ASSERT_NE(Texture, nullptr);
	EXPECT_EQ(Texture->Source.GetSizeX(), 3);
	EXPECT_EQ(Texture->Source.GetSizeY(), 5);
	EXPECT_EQ(TexelOf(Texture, 2, 4), FColor(200, 100, 50, 255));
}

// Packs occlusion into red, roughness into green, metallic into blue and the ior map into alpha,
// reading the red channel of each input. A map that is not there is replaced by a constant: 255,
// 128, 0 and 255 in that order.
TEST_F(FTextureBuilderTest, OrmPacking)
{
	const TArray<uint8> Metallic = TexturePng(4, 4, FColor(200, 0, 0, 255));
	const TArray<uint8> Roughness = TexturePng(4, 4, FColor(60, 0, 0, 255));
	const TArray<uint8> Ior = TexturePng(4, 4, FColor(150, 0, 0, 255));
	const TArray<uint8> Garbage = {1, 2, 3, 4, 5};
	// Differs from a null pointer in type only: an empty map counts as not given and causes no
	// warning, unlike bytes that fail to decode.
	const TArray<uint8> Empty;
	struct FCase
	{
		const TCHAR* Name;
		const TArray<uint8>* Metallic;
		const TArray<uint8>* Roughness;
		const TArray<uint8>* Occlusion;
		const TArray<uint8>* Ior;
		bool bMade;
		FColor Texel;
		TArray<FString> Warnings;
	};
	// The roughness case warns because the metallic map still makes a texture. When no map can be
	// read, the result is null and the warning list stays empty, even though garbage was given.
	const FCase Cases[] = {
		{TEXT("metallic, roughness and a standard ior map"), &Metallic, &Roughness, nullptr, &Ior, true, FColor(255, 60, 200, 150), {}},
		{TEXT("an undecodable roughness map"), &Metallic, &Garbage, nullptr, nullptr, true, FColor(255, 128, 200, 255),
			{TEXT("Could not decode the roughness map; packed a constant instead.")}},
		{TEXT("an empty occlusion map counts as missing"), nullptr, &Roughness, &Empty, nullptr, true, FColor(255, 60, 0, 255), {}},
		{TEXT("nothing readable"), &Garbage, nullptr, &Empty, nullptr, false, FColor(), {}},
		{TEXT("nothing given"), nullptr, nullptr, nullptr, nullptr, false, FColor(), {}},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		TArray<FString> CaseWarnings;
		// The counter gives each case its own asset name. 0.79 and 1.0 are the standard ior
		// encoding, under which the ior texel 150 reaches alpha unchanged.
		UTexture2D* Orm = FTeskuTextureBuilder::BuildOrmTexture(Case.Metallic, Case.Roughness, Case.Occlusion, Folder, FString::Printf(TEXT("T_Orm%d"), Index++), 0,
			CaseWarnings, Case.Ior, 0.79f, 1.0f);
		EXPECT_EQ(Orm != nullptr, Case.bMade);
		EXPECT_EQ(CaseWarnings, Case.Warnings);
		// Two cases make no texture, so the texel and settings are read only when there is one.
		if (Orm)
		{
			EXPECT_EQ(TexelOf(Orm, 3, 3), Case.Texel);
			EXPECT_FALSE(Orm->SRGB);
			EXPECT_EQ(Orm->CompressionSettings, TC_Masks);
		}
	}
}

// Maps of different sizes are brought to the largest one, 1024 here, before packing.
TEST_F(FTextureBuilderTest, TheOrmTakesTheLargestMapsSize)
{
	const TArray<uint8> Metallic = TexturePng(512, 512, FColor(200, 0, 0, 255));
	const TArray<uint8> Roughness = TexturePng(1024, 1024, FColor(60, 0, 0, 255));
	UTexture2D* Orm = FTeskuTextureBuilder::BuildOrmTexture(&Metallic, &Roughness, nullptr, Folder, TEXT("T_Sizes_ORM"), 0, Warnings);
	ASSERT_NE(Orm, nullptr);
	EXPECT_EQ(Orm->Source.GetSizeX(), 1024);
	EXPECT_EQ(Orm->Source.GetSizeY(), 1024);
	// Column 1023 lies outside the 512 map, so the 200 in blue can only come from a resized copy.
	// The map is one solid colour, so resampling cannot change the value.
	EXPECT_EQ(TexelOf(Orm, 1023, 0), FColor(255, 60, 200, 255)) << "the smaller map is resized";
	EXPECT_TRUE(Warnings.IsEmpty());
}

// Runs one pack to its end and cancels a second from the hook that fires before the work, then
// checks that the cancelled one leaves a job status and a warning but no asset.
TEST_F(FTextureBuilderTest, TheOrmIsPackedOnAWorkerAndACancelledPackMakesNoTexture)
{
	// Lists only the pack jobs, since the job manager is shared and may hold jobs of other kinds.
	auto PackJobs = [] {
		TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
		Jobs.RemoveAll([](const TSharedRef<FTeskuJob>& Job) { return Job->Kind != FTeskuTexturePixels::JobKind(); });
		return Jobs;
	};
	const TArray<uint8> Metallic = TexturePng(64, 64, FColor(200, 0, 0, 255));
	const TArray<uint8> Roughness = TexturePng(32, 32, FColor(60, 0, 0, 255));
	const TArray<uint8> Occlusion = TexturePng(64, 64, FColor(90, 0, 0, 255));
	// Jobs of earlier tests may still be listed, so the pack is recognised by the count growing by
	// one and not by an absolute number.
	const int32 Before = PackJobs().Num();
	UTexture2D* Orm = FTeskuTextureBuilder::BuildOrmTexture(&Metallic, &Roughness, &Occlusion, Folder, TEXT("T_Worker_ORM"), 0, Warnings);
	ASSERT_NE(Orm, nullptr);
	ASSERT_EQ(PackJobs().Num(), Before + 1);
	EXPECT_EQ(PackJobs().Last()->GetStatus(), ETeskuJobStatus::Succeeded);
	// The pixels are those of the same pack made here.
	const FTeskuTexturePixels Here = FTeskuTexturePixels::PackOrm(&Metallic, &Roughness, &Occlusion, nullptr, FTeskuTextureBuilder::StandardIorScale,
		FTeskuTextureBuilder::StandardIorBias);
	TArray<uint8> Mip;
	ASSERT_TRUE(Orm->Source.GetMipData(Mip, 0));
	// The job's result and a direct call must agree byte for byte, including the roughness map
	// resized from 32 to 64.
	EXPECT_TRUE(Mip == Here.Pixels);
	EXPECT_EQ(TexelOf(Orm, 63, 63), FColor(90, 60, 200, 255));

	// Cancels the newest pack job just before its pixels are worked on. The hook holds PackJobs by
	// reference, so it must be removed before this test returns.
	FTeskuTexturePixels::SetBeforeWorkForTesting([&PackJobs](int32)
		{
			const TArray<TSharedRef<FTeskuJob>> Jobs = PackJobs();
			// ASSERT leaves only this lambda, not the test; it guards the Last() call below
			// against an empty list.
			ASSERT_FALSE(Jobs.IsEmpty());
			EXPECT_TRUE(FTeskuJobManager::Get().Cancel(Jobs.Last()->Id).HasValue());
		});
	TArray<FString> CancelWarnings;
	EXPECT_EQ(FTeskuTextureBuilder::BuildOrmTexture(&Metallic, &Roughness, &Occlusion, Folder, TEXT("T_Cancelled_ORM"), 0, CancelWarnings), nullptr);
	// Removed right after the call, so that later packs are not cancelled too.
	FTeskuTexturePixels::SetBeforeWorkForTesting(nullptr);
	EXPECT_EQ(CancelWarnings, TArray<FString>({TEXT("Packing T_Cancelled_ORM was cancelled; it was not made.")}));
	EXPECT_EQ(PackJobs().Last()->GetStatus(), ETeskuJobStatus::Cancelled);
	// Both the texture and its package are looked up, since an empty package left behind would
	// still occupy the name.
	EXPECT_EQ(FindObject<UTexture2D>(nullptr, TEXT("/Game/Tesku/Textures/T_Cancelled_ORM.T_Cancelled_ORM")), nullptr);
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Tesku/Textures/T_Cancelled_ORM")), nullptr);
}

// MakeSource takes the pixel buffer only when it can build a valid source from it; otherwise the
// buffer stays with the caller.
TEST(FTeskuTextureSource, PixelsBecomeASourceAndAreLetGoOnlyWhenTaken)
{
	struct FCase
	{
		const TCHAR* Name;
		int32 Width;
		int32 Height;
		int32 Bytes;
		bool bTaken;
	};
	// 3 x 2 x 4 = 24 bytes fit. The second case is one texel short, and the third has bytes but no
	// width.
	const FCase Cases[] = {
		{TEXT("a 3 x 2 picture"), 3, 2, 24, true},
		{TEXT("a buffer short of its size"), 3, 2, 20, false},
		{TEXT("no width"), 0, 2, 8, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		FTeskuTexturePixels Pixels;
		Pixels.Width = Case.Width;
		Pixels.Height = Case.Height;
		// The largest value is 23 * 11 = 253, so nothing wraps and all bytes of a case differ.
		for (int32 Index = 0; Index < Case.Bytes; ++Index) { Pixels.Pixels.Add(uint8(Index * 11)); }
		// Copied before the call, because a successful MakeSource leaves Pixels empty.
		const TArray<uint8> Given = Pixels.Pixels;
		const FTextureSource Source = FTeskuTextureBuilder::MakeSource(Pixels);
		EXPECT_EQ(Source.IsValid(), Case.bTaken);
		EXPECT_EQ(Pixels.Pixels.IsEmpty(), Case.bTaken) << "kept for the caller when not taken";
		if (!Case.bTaken) { continue; }
		EXPECT_EQ(Source.GetSizeX(), Case.Width);
		EXPECT_EQ(Source.GetSizeY(), Case.Height);
		EXPECT_EQ(Source.GetNumMips(), 1);
		EXPECT_EQ(Source.GetFormat(), TSF_BGRA8);
		TArray<uint8> Mip;
		ASSERT_TRUE(Source.GetMipData(Mip, 0));
		EXPECT_TRUE(Mip == Given);
	}
}

// The second pack has another size, other maps and a size limit; the object stays the same while
// pixels and settings are replaced.
TEST_F(FTextureBuilderTest, APackUnderATakenNameUpdatesTheSameTextureWithTheNewPixels)
{
	const TArray<uint8> Dark = TexturePng(8, 8, FColor(20, 0, 0, 255));
	const TArray<uint8> Light = TexturePng(16, 16, FColor(220, 0, 0, 255));
	UTexture2D* First = FTeskuTextureBuilder::BuildOrmTexture(&Dark, nullptr, nullptr, Folder, TEXT("T_Again_ORM"), 0, Warnings);
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(TexelOf(First, 7, 7), FColor(255, 128, 20, 255));
	UTexture2D* Second = FTeskuTextureBuilder::BuildOrmTexture(&Light, nullptr, &Dark, Folder, TEXT("T_Again_ORM"), 256, Warnings);
	ASSERT_EQ(Second, First);
	EXPECT_EQ(First->Source.GetSizeX(), 16);
	// Dark moved from metallic to occlusion, so 20 is now in red and 220 in blue. The 8x8 map had
	// to grow to 16x16 to cover this texel.
	EXPECT_EQ(TexelOf(First, 15, 15), FColor(20, 128, 220, 255));
	EXPECT_EQ(First->MaxTextureSize, 256);
	EXPECT_FALSE(First->SRGB);
	EXPECT_TRUE(Warnings.IsEmpty());
}

// Covers the conversion of an ior texel to a specular byte: the standard encoding passes through,
// other encodings are converted, and unusable parameters give a middle value.
TEST(FTeskuIorTexel, StandardAndTrueIndexOfRefraction)
{
	for (int32 Texel = 0; Texel < 256; ++Texel)
	{
		EXPECT_EQ(FTeskuTextureBuilder::IorTexelToSpecular(uint8(Texel), 0.79f, 1.0f), Texel);
	}
	// Small deviations still count as standard: 0.795 and 0.995 are each 0.005 away, while a scale
	// of 0.80 is 0.01 away and is not accepted.
	EXPECT_TRUE(FTeskuTextureBuilder::IsStandardIorEncoding(0.795f, 0.995f));
	EXPECT_FALSE(FTeskuTextureBuilder::IsStandardIorEncoding(0.80f, 1.0f));
	// These pairs fit an index n = 1 + texel / 255 and a specular of ((n - 1) / (n + 1))² / 0.08.
	// Texel 128 gives n = 1.502 and 0.503, which is byte 128; texel 255 gives n = 2 and 1.39,
	// limited to 255.
	const TPair<int32, int32> TrueIor[] = {{0, 0}, {64, 40}, {128, 128}, {200, 253}, {255, 255}};
	for (const TPair<int32, int32>& Case : TrueIor)
	{
		EXPECT_EQ(FTeskuTextureBuilder::IorTexelToSpecular(uint8(Case.Key), 1.0f, 1.0f), Case.Value) << "texel " << Case.Key;
	}
	// A scale that is not a number or an infinite bias has no meaningful result, so the conversion
	// must return 128 instead of passing the value on.
	EXPECT_EQ(FTeskuTextureBuilder::IorTexelToSpecular(10, std::numeric_limits<float>::quiet_NaN(), 1.0f), 128);
	EXPECT_EQ(FTeskuTextureBuilder::IorTexelToSpecular(10, 1.0f, std::numeric_limits<float>::infinity()), 128);
}

TEST_F(FTextureBuilderTest, PixelsGivenByMoveMakeTheTextureAndWarningsTheCopyingPathMakes)
{
	// Given by move, the texture takes the pixels' buffer; what it ends up with, and every warning, is the copying path's.
	struct FCase
	{
		const TCHAR* Name;
		int32 Width;
		int32 Height;
		int32 Bytes;
		bool bOrm;
	};
	// 6 x 3 x 4 = 72 bytes are complete and 68 are one texel short; both sizes go through the
	// plain and the ORM path.
	const FCase Cases[] = {
		{TEXT("T_Moved"), 6, 3, 6 * 3 * 4, false},
		{TEXT("T_MovedOrm"), 6, 3, 6 * 3 * 4, true},
		{TEXT("T_MovedShort"), 6, 3, 6 * 3 * 4 - 4, false},
		{TEXT("T_MovedShortOrm"), 6, 3, 6 * 3 * 4 - 4, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		FTeskuTexturePixels Pixels;
		Pixels.Width = Case.Width;
		Pixels.Height = Case.Height;
		// A message already carried by the pixels, so the comparison below also covers how
		// existing warnings are passed on.
		Pixels.Warnings.Add(TEXT("packed with a note"));
		for (int32 Index = 0; Index < Case.Bytes; ++Index) { Pixels.Pixels.Add(uint8(Index * 13 + 1)); }
		const FTeskuTexturePixels Copy = Pixels;
		TArray<FString> CopiedWarnings;
		// Copy is const, so this call cannot take its buffer. It runs first and sets the result
		// the moving call is measured against.
		UTexture2D* Copied = Case.bOrm ? FTeskuTextureBuilder::CreateOrmTexture(Copy, Folder, FString(Case.Name) + TEXT("_C"), 0, CopiedWarnings)
			: FTeskuTextureBuilder::CreateTextureFromDecoded(Copy, 99, Folder, FString(Case.Name) + TEXT("_C"), ETeskuTextureRole::Color, 0, CopiedWarnings);
		TArray<FString> MovedWarnings;
		// Uses the same name as the copying call on purpose, so a successful build returns the
		// very same texture.
		UTexture2D* Moved = Case.bOrm ? FTeskuTextureBuilder::CreateOrmTexture(MoveTemp(Pixels), Folder, FString(Case.Name) + TEXT("_C"), 0, MovedWarnings)
			: FTeskuTextureBuilder::CreateTextureFromDecoded(MoveTemp(Pixels), 99, Folder, FString(Case.Name) + TEXT("_C"), ETeskuTextureRole::Color, 0, MovedWarnings);
		EXPECT_EQ(MovedWarnings, CopiedWarnings);
		EXPECT_EQ(Moved, Copied) << "the same name updates the same texture";
		if (!Copy.IsValid())
		{
			EXPECT_EQ(Moved, nullptr);
			// MoveTemp is only a cast; the buffer leaves Pixels only if the callee takes it, which
			// a refused build must not do.
			EXPECT_TRUE(Pixels.Pixels == Copy.Pixels) << "pixels no texture took stay the caller's";
			continue;
		}
		ASSERT_NE(Moved, nullptr);
		EXPECT_TRUE(Pixels.Pixels.IsEmpty()) << "the texture took the buffer";
		EXPECT_EQ(Moved->Source.GetSizeX(), Case.Width);
		EXPECT_EQ(Moved->Source.GetSizeY(), Case.Height);
		EXPECT_EQ(Moved->CompressionSettings, Case.bOrm ? TC_Masks : TC_Default);
		TArray<uint8> Mip;
		ASSERT_TRUE(Moved->Source.GetMipData(Mip, 0));
		EXPECT_TRUE(Mip == Copy.Pixels);
	}
}

// Calls the packer directly, without making a texture, and checks all four bytes of all 25 texels
// against values computed from the gradients.
TEST(FTeskuOrmPack, EveryTexelTakesItsOwnMapsWhicheverMapsAreGiven)
{
	// Maps whose texels all differ: a texel packed from another texel's values shows. Each case leaves
	// out the maps before another, so the pack starts from each map in turn.
	constexpr int32 Side = 5;
	auto Gradient = [](int32 Seed) {
		TArray<FColor> Colours;
		// Red rises by 9 per texel, 216 over the image, so its 25 values stay distinct even when
		// they wrap. Green and blue carry other values, which shows a read from the wrong channel.
		for (int32 Texel = 0; Texel < Side * Side; ++Texel) { Colours.Add(FColor(uint8(Texel * 9 + Seed), uint8(Seed), uint8(Texel), 255)); }
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(Side, Side, Colours, Png);
		return Png;
	};
	// The order is metallic, roughness, occlusion, ior. It matches the packed byte order blue,
	// green, red, alpha, so a map's index is also its byte offset in the texel.
	const TArray<uint8> Maps[4] = {Gradient(1), Gradient(40), Gradient(90), Gradient(150)};
	const struct { const char* Name; bool bGiven[4]; } Cases[] = {
		{"all four", {true, true, true, true}},
		{"from roughness", {false, true, true, true}},
		{"from occlusion", {false, false, true, true}},
		{"ior alone", {false, false, false, true}},
		{"metallic and ior", {true, false, false, true}},
	};
	// The constants for maps that are not given, in the same order as Maps.
	const uint8 Missing[4] = {0, 128, 255, 255};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TArray<uint8>* Given[4];
		for (int32 Map = 0; Map < 4; ++Map) { Given[Map] = Case.bGiven[Map] ? &Maps[Map] : nullptr; }
		// A non-standard ior encoding: the specular byte is a conversion of the ior texel, not a copy.
		const float Scale = 1.5f, Bias = 1.0f;
		const FTeskuTexturePixels Packed = FTeskuTexturePixels::PackOrm(Given[0], Given[1], Given[2], Given[3], Scale, Bias, nullptr);
		ASSERT_TRUE(Packed.IsValid());
		ASSERT_EQ(Packed.Width, Side);
		EXPECT_TRUE(Packed.Warnings.IsEmpty());
		for (int32 Texel = 0; Texel < Side * Side; ++Texel)
		{
			for (int32 Map = 0; Map < 4; ++Map)
			{
				// Repeats the formula and seeds of Gradient and must change with them. For ior at
				// texel 24 it is 216 + 150 = 366, which wraps to 110.
				const uint8 Red = uint8(Texel * 9 + (Map == 0 ? 1 : Map == 1 ? 40 : Map == 2 ? 90 : 150));
				const uint8 Expected = !Case.bGiven[Map] ? Missing[Map] : Map == 3 ? FTeskuTextureBuilder::IorTexelToSpecular(Red, Scale, Bias) : Red;
				ASSERT_EQ(Packed.Pixels[Texel * 4 + Map], Expected) << "texel " << Texel << ", map " << Map;
			}
		}
	}
}

// Thumbnails: the PNG writer's sizes, opacity and caps, the "thumbnails" block of get_state with
// its decoder counts and the system decoder's switch, and load_thumbnails fetching again only a
// thumbnail that would not decode.
#include "Library/LibraryToolTest.h"

#include <cstring>

#include "Commands/TeskuLibraryTools.h"
#include "HAL/IConsoleManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Modules/ModuleManager.h"
#include "Testing/SystemImageDecoderTesting.h"
#include "Thumbnails/TeskuThumbnailCache.h"

namespace
{
	// Fixture for the PNG writer, the state block and the retry command. The thumbnail cache, the
	// system decoder's attempt count and the decoder switch are shared by the whole process, so
	// they are put back around each test. Otherwise exact counts would depend on which tests ran
	// before.
	class FThumbnailToolsTest : public FLibraryToolTest
	{
	protected:
		void SetUp() override
		{
			FLibraryToolTest::SetUp();
			// The tests expect exact counts, such as the first failure bringing "failed" to 1, so
			// the cache must start without any.
			FTeskuThumbnailCache::Get().Reset();
			UE::Testing::ResetSystemImageDecodeAttempts();
		}

		void TearDown() override
		{
			// Runs even when an assertion ended the test early, so a test that turned the switch
			// off cannot leave it off for the next one.
			SetWic(1);
			FTeskuThumbnailCache::Get().Reset();
			FLibraryToolTest::TearDown();
		}

		static void SetWic(int32 Value)
		{
			IConsoleVariable* Variable = IConsoleManager::Get().FindConsoleVariable(TEXT("Tesku.Thumbnails.Wic"));
			// A fatal assertion returns only from this helper: the calling test carries on, marked
			// as failed. It also keeps the next line from using a null variable.
			ASSERT_NE(Variable, nullptr);
			Variable->Set(Value);
		}

		/** A picture of the size in the format, half transparent, its left column red. */
		static TArray<uint8> Encoded(int32 Width, int32 Height, EImageFormat Format)
		{
			TArray<FColor> Pixels;
			// Alpha 128 matters: with opaque input, the check that written thumbnails are opaque
			// would prove nothing.
			Pixels.Init(FColor(20, 120, 220, 128), Width * Height);
			for (int32 Row = 0; Row < Height; ++Row) { Pixels[Row * Width] = FColor(255, 0, 0, 128); }
			IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			const TSharedPtr<IImageWrapper> Writer = Module.CreateImageWrapper(Format);
			// FColor lies in memory as blue, green, red, alpha with one byte each, which is why
			// the format is BGRA at 8 bits and the size is four bytes a pixel, 256 for an 8 x 8
			// picture.
			EXPECT_TRUE(Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, Width, Height, ERGBFormat::BGRA, 8));
			return Writer->GetCompressed(Format == EImageFormat::WEBP ? 100 : 0);
		}

		static TArray<uint8> Text(const char* Bytes)
		{
			TArray<uint8> Out;
			// The closing zero is left out, and a zero byte inside the text would cut it short, so
			// this suits plain text only.
			Out.Append(reinterpret_cast<const uint8*>(Bytes), (int32)strlen(Bytes));
			return Out;
		}

		// FindRef gives 0 for a word that has not been counted yet, so callers need not check
		// whether it is there.
		static int32 CountOf(const TCHAR* Word) { return FTeskuThumbnailCache::Get().DecoderCounts().FindRef(Word); }

		FString ThumbnailsDir() const { return FPaths::Combine(CacheDir(), TEXT("thumbnails")); }
	};
}

TEST_F(FThumbnailToolsTest, APngThumbnailIsAtMost256PixelsAcrossAndOpaque)
{
	struct FSizeCase
	{
		int32 Width;
		int32 Height;
		EImageFormat Format;
		int32 WrittenWidth;
		int32 WrittenHeight;
		const TCHAR* Decoder;
	};
	// The longer side comes down to 256 and the other follows: 300 x 1000 is scaled by 0.256, and
	// 76.8 rounds to 77. For 1 x 3000 the width would be about 0.09, so it is held at 1. The 100 x
	// 60 picture already fits and is not enlarged.
	const FSizeCase Cases[] = {
		{512, 256, EImageFormat::PNG, 256, 128, TEXT("image_wrapper")},
		{100, 60, EImageFormat::PNG, 100, 60, TEXT("image_wrapper")},
		{300, 1000, EImageFormat::WEBP, 77, 256, TEXT("libwebp")},
		{1, 3000, EImageFormat::PNG, 1, 256, TEXT("image_wrapper")},
	};
	for (const FSizeCase& Case : Cases)
	{
		// Read again for each case, because several cases share a decoder and its count keeps
		// growing through the loop.
		const int32 Before = CountOf(Case.Decoder);
		const FString Path = FPaths::Combine(ThumbnailsDir(), FString::Printf(TEXT("t%dx%d.png"), Case.Width, Case.Height));
		ASSERT_TRUE(TeskuLibraryTools::WriteThumbnailPng(Encoded(Case.Width, Case.Height, Case.Format), Path)) << Case.Width;
		EXPECT_EQ(CountOf(Case.Decoder), Before + 1) << Case.Width;
		int32 Width = 0;
		int32 Height = 0;
		TArray<FColor> Pixels;
		ASSERT_TRUE(FTeskuThumbnailCache::DecodeFile(Path, Width, Height, Pixels));
		EXPECT_EQ(Width, Case.WrittenWidth);
		EXPECT_EQ(Height, Case.WrittenHeight);
		EXPECT_TRUE(Pixels.ContainsByPredicate([](const FColor& Pixel) { return Pixel.A != 255; }) == false) << "every pixel is opaque";
	}
}

TEST_F(FThumbnailToolsTest, BytesThatDoNotDecodeOrPassTheCapsWriteNothingAndCountAsFailed)
{
	// All cases aim at the same path, so one check after the loop shows that none of them wrote a
	// file.
	const FString Path = FPaths::Combine(ThumbnailsDir(), TEXT("never.png"));
	TArray<uint8> Huge;
	Huge.SetNumZeroed(FTeskuThumbnailCache::MaxThumbnailBytes + 1);
	const TArray<uint8> Small = Encoded(4, 4, EImageFormat::PNG);
	// A whole valid PNG sits at the front, so the buffer is there to be refused for being one byte
	// over the cap and not for its content.
	std::memcpy(Huge.GetData(), Small.GetData(), Small.Num());
	// In order: bytes that are no picture, no bytes at all, too many bytes, and a valid PNG whose
	// 4097 x 4097 pixels are too many.
	const TArray<uint8> Cases[] = {Text("not a picture"), TArray<uint8>(), Huge, Encoded(4097, 4097, EImageFormat::PNG)};
	int32 Expected = 0;
	for (const TArray<uint8>& Bytes : Cases)
	{
		EXPECT_FALSE(TeskuLibraryTools::WriteThumbnailPng(Bytes, Path)) << Bytes.Num();
		// Each refusal adds exactly one, however many decoders were tried on the bytes, so the
		// count runs from 1 to 4.
		EXPECT_EQ(CountOf(TEXT("failed")), ++Expected) << Bytes.Num();
	}
	EXPECT_FALSE(FPaths::FileExists(Path));
	EXPECT_GE(UE::Testing::SystemImageDecodeAttempts(), 1) << "the system's decoder was tried last";
}

TEST_F(FThumbnailToolsTest, TheStateBlockFollowsTheLibraryAndTheSystemDecoderSwitch)
{
	ASSERT_TRUE(TeskuLibraryTools::WriteThumbnailPng(Encoded(8, 8, EImageFormat::PNG), FPaths::Combine(ThumbnailsDir(), TEXT("a.png"))));
	EXPECT_FALSE(TeskuLibraryTools::WriteThumbnailPng(Text("junk"), FPaths::Combine(ThumbnailsDir(), TEXT("b.png"))));
	const TSharedPtr<FJsonObject> State = Ok(TEXT("get_state"));
	TArray<FString> Keys;
	State->Values.GetKeys(Keys);
	// The keys come out in the order they were added, so the entry after "library" is the block
	// written next. This pins the order of the answer as well as its content.
	const int32 Library = Keys.IndexOfByKey(FString(TEXT("library")));
	ASSERT_NE(Library, INDEX_NONE);
	ASSERT_TRUE(Keys.IsValidIndex(Library + 1));
	EXPECT_EQ(Utf8(Keys[Library + 1]), "thumbnails");
	const TSharedPtr<FJsonObject> Block = State->GetObjectField(TEXT("thumbnails"));
	TArray<FString> Parts;
	// Only the shape of the version is checked, three numeric parts, so updating the library does
	// not break the test.
	Block->GetStringField(TEXT("libwebp")).ParseIntoArray(Parts, TEXT("."));
	ASSERT_EQ(Parts.Num(), 3) << Utf8(Block->GetStringField(TEXT("libwebp")));
	for (const FString& Part : Parts) { EXPECT_TRUE(Part.IsNumeric()) << Utf8(Part); }
	EXPECT_TRUE(Block->GetBoolField(TEXT("wic_fallback")));
	// One good write and one failed write came before. The text is compared whole, so a decoder
	// that has decoded nothing must be absent and not listed with 0.
	EXPECT_EQ(JsonText(Block->GetObjectField(TEXT("decoded"))), R"({"image_wrapper":1,"failed":1})");

	SetWic(0);
	// The junk written earlier may already have reached the system's decoder, so the check is that
	// the number stays the same, not that it is 0.
	const int32 Attempts = UE::Testing::SystemImageDecodeAttempts();
	EXPECT_FALSE(TeskuLibraryTools::WriteThumbnailPng(Text("junk"), FPaths::Combine(ThumbnailsDir(), TEXT("c.png"))));
	EXPECT_EQ(UE::Testing::SystemImageDecodeAttempts(), Attempts) << "switched off, the system's decoder is not tried";
	EXPECT_FALSE(Ok(TEXT("get_state"))->GetObjectField(TEXT("thumbnails"))->GetBoolField(TEXT("wic_fallback")));
}

TEST_F(FThumbnailToolsTest, RetryFetchesAgainOnlyAThumbnailThatWouldNotDecode)
{
	const TArray<uint8> Good = Encoded(16, 16, EImageFormat::PNG);
	for (const char* Id : {"bad", "good"})
	{
		FFakeLibraryAsset Asset;
		Asset.Id = Id;
		Asset.Name = Id;
		Asset.Kind = "MESH";
		// Both ids are served the same valid picture, so the only difference between them is the
		// file placed on disk below.
		Asset.ThumbnailUrl = Fake.ServeFile(std::string(Id) + "-thumb.png", std::string(reinterpret_cast<const char*>(Good.GetData()), Good.Num()));
		Fake.AddAsset(Asset);
	}
	UseCache({FTeskuProjectModel::Ungrouped({Asset(TEXT("bad"), TEXT("bad")), Asset(TEXT("good"), TEXT("good"))}, true)});
	const FString Bad = FPaths::Combine(ThumbnailsDir(), TEXT("bad.webp"));
	const FString GoodFile = FPaths::Combine(ThumbnailsDir(), TEXT("good.png"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("RIFF0000WEBPdamaged"), *Bad));
	// The decoded copy is named by adding to the full file name, giving bad.webp.png, so deleting
	// the thumbnail has to take this second file along.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a png either"), *(Bad + TEXT(".png"))));
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Good, *GoodFile));
	// Outside the thumbnails folder nothing is ever deleted.
	const FString Elsewhere = FPaths::Combine(CacheDir(), TEXT("bad.webp"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("junk"), *Elsewhere));

	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("load_thumbnails"), R"({"asset_ids": ["bad", "good"], "retry": true})");
	// Checked before the job is waited for: the damaged files must be gone by the time the command
	// answers, not only once the download has ended.
	EXPECT_FALSE(FPaths::FileExists(Bad)) << "the thumbnail that would not decode is deleted";
	EXPECT_FALSE(FPaths::FileExists(Bad + TEXT(".png"))) << "the decoded copy goes too";
	EXPECT_TRUE(FPaths::FileExists(GoodFile)) << "a thumbnail that decodes stays";
	EXPECT_TRUE(FPaths::FileExists(Elsewhere));
	EXPECT_FALSE(FTeskuThumbnailCache::Get().IsMarkedFailed(Bad)) << "forgotten";
	const TSharedPtr<FTeskuJob> Job = Finished(Answer);
	ASSERT_TRUE(Job.IsValid());
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	// The request counts show what was really downloaded: once for the damaged thumbnail and not
	// at all for the one that decodes.
	EXPECT_EQ(Fake.FileRequests("bad-thumb.png"), 1);
	EXPECT_EQ(Fake.FileRequests("good-thumb.png"), 0);
	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Pixels;
	// The path is asked for again because the new file need not have the old name: the damaged one
	// ended in .webp and the served one is a .png.
	EXPECT_TRUE(FTeskuThumbnailCache::DecodeFile(FTeskuLibraryService::Get().ThumbnailPath(TEXT("bad")), Width, Height, Pixels)) << "the new one decodes";

	// An empty list is an error and does not mean every asset. The next call names a valid asset,
	// so its refusal comes from the remote scope alone.
	EXPECT_EQ(Code(Run(TEXT("load_thumbnails"), R"({"asset_ids": []})")), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("load_thumbnails"), R"({"asset_ids": ["good"]})", ETeskuScope::Remote)), "not_allowed_remotely");
}

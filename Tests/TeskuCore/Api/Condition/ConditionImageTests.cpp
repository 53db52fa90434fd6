// The condition image: which files pass, which image a call picks and what it remembers, and how
// a picked file becomes the asset id a run carries.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/TeskuConditionImage.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "TeskuTestHelpers.h"

// Takes FTeskuConditionImage through its three steps with real files: CheckFile vets a path, Pick
// chooses between an asset id, a named path and the remembered path, and Resolve turns the pick
// into an asset id. The upload is a function passed to Resolve, so the tests can count calls, look
// at what was sent or make it fail without a network. The fixture gives each test a folder of its
// own, File fills it and ExpectRefused checks the refusals. The last test changes a file between
// Pick and Resolve, so its order of steps matters.
class FTeskuConditionImageTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// TestMain sets TESKU_TEST_HOME before any test runs and normally removes that folder at
		// the end, so there is no TearDown. The new GUID keeps tests from seeing one another's
		// files.
		Folder = FPaths::Combine(FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME")), TEXT("condition"), FGuid::NewGuid().ToString());
		IFileManager::Get().MakeDirectory(*Folder, true);
	}

	/** A file of Size bytes in the test's folder; its path. */
	FString File(const TCHAR* Name, int64 Size = 16) const
	{
		// Zeros will do for an image here, because the checks under test go by name and size.
		// Writing the same name again replaces the file, which the last test uses to make one
		// grow.
		TArray<uint8> Bytes;
		Bytes.SetNumZeroed((int32)Size);
		const FString Path = Folder / Name;
		EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Path));
		return Path;
	}

	FString Folder;
};

namespace
{
	// Refusals share one kind and one code, so the message is what tells them apart and is
	// compared whole. The ASSERT returns from this helper only; the calling test goes on.
	void ExpectRefused(const TValueOrError<FString, FTeskuError>& Result, const std::string& Message)
	{
		ASSERT_TRUE(Result.HasError()) << Message;
		EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Service);
		EXPECT_EQ(Utf8(Result.GetError().Code), "invalid_condition_image");
		EXPECT_EQ(Utf8(Result.GetError().Message), Message);
	}
}

TEST_F(FTeskuConditionImageTest, CheckFileTakesExistingImagesUpToFiveMegabytes)
{
	const FString Png = File(TEXT("shot.PNG"));
	// The blanks and the tab around the path must be gone from the result, and the upper-case
	// extension must pass.
	const auto Accepted = FTeskuConditionImage::CheckFile(TEXT("  ") + Png + TEXT("\t"));
	ASSERT_TRUE(Accepted.HasValue()) << Utf8(Accepted.GetError().Message);
	EXPECT_EQ(Utf8(Accepted.GetValue()), Utf8(Png));
	EXPECT_FALSE(FPaths::IsRelative(Accepted.GetValue()));

	for (const TCHAR* Name : {TEXT("a.jpg"), TEXT("a.JPEG"), TEXT("a.webp")}) { EXPECT_TRUE(FTeskuConditionImage::CheckFile(File(Name)).HasValue()) << Utf8(Name); }
	// The limit is inclusive: exactly MaxBytes passes here, and one byte more is refused at the
	// end of this test.
	EXPECT_TRUE(FTeskuConditionImage::CheckFile(File(TEXT("exact.png"), FTeskuConditionImage::MaxBytes)).HasValue());

	const FString Missing = Folder / TEXT("missing.png");
	ExpectRefused(FTeskuConditionImage::CheckFile(Missing), "Condition image: No such file: " + Utf8(Missing));
	// A folder exists but is no file, so it gets the same answer as a missing path.
	ExpectRefused(FTeskuConditionImage::CheckFile(Folder), "Condition image: No such file: " + Utf8(Folder));
	ExpectRefused(FTeskuConditionImage::CheckFile(File(TEXT("notes.txt"))), "Condition image: Unsupported image format: .txt. Accepted: .png, .jpg, .jpeg, .webp.");
	ExpectRefused(FTeskuConditionImage::CheckFile(File(TEXT("noextension"))), "Condition image: Unsupported image format: <none>. Accepted: .png, .jpg, .jpeg, .webp.");
	ExpectRefused(FTeskuConditionImage::CheckFile(File(TEXT("big.png"), FTeskuConditionImage::MaxBytes + 1)), "Condition image: Images must be 5 MB or smaller.");
}

TEST_F(FTeskuConditionImageTest, PickPrefersAnAssetIdThenTheCallsPathThenTheRememberedOne)
{
	const FString Stored = File(TEXT("stored.png"));
	const FString Named = File(TEXT("named.jpg"));
	const FString Missing = Folder / TEXT("gone.png");
	struct FCase
	{
		const char* What;
		FString Remembered;
		FTeskuConditionRequest Request;
		FString PickedAsset;
		FString PickedPath;
		FString RememberedAfter;
		const char* Error;
	};
	// Both parts are optional because unset and blank differ for the path: unset falls back on the
	// remembered file, while blank asks for no image at all.
	auto MakeRequest = [](TOptional<FString> Path, TOptional<FString> AssetId)
	{
		FTeskuConditionRequest Out;
		Out.Path = MoveTemp(Path);
		Out.AssetId = MoveTemp(AssetId);
		return Out;
	};
	// The remembered path changes only when a call names a path that is not blank and no asset id
	// wins. It then changes even if the file is missing and the call is refused. When it is merely
	// used it stays as it was, spaces included, although the picked path is trimmed.
	const FCase Cases[] = {
		{"nothing asked, nothing remembered", FString(), MakeRequest({}, {}), FString(), FString(), FString(), nullptr},
		{"a named file becomes the remembered pick", Stored, MakeRequest(TEXT(" ") + Named, {}), FString(), Named, Named, nullptr},
		{"no path uses the remembered one", TEXT(" ") + Stored + TEXT(" "), MakeRequest({}, {}), FString(), Stored, TEXT(" ") + Stored + TEXT(" "), nullptr},
		{"a blank path means no image and keeps the remembered one", Stored, MakeRequest(FString(TEXT("  ")), {}), FString(), FString(), Stored, nullptr},
		{"an asset id wins and is trimmed", Stored, MakeRequest(Named, FString(TEXT("  asset-9 "))), TEXT("asset-9"), FString(), Stored, nullptr},
		{"a blank asset id leaves it to the paths", Stored, MakeRequest({}, FString(TEXT(" "))), FString(), Stored, Stored, nullptr},
		{"a named missing file is remembered and refused", Stored, MakeRequest(Missing, {}), FString(), FString(), Missing, "No such file"},
		{"a remembered file that went is refused", Missing, MakeRequest({}, {}), FString(), FString(), Missing, "No such file"},
	};
	for (const FCase& Case : Cases)
	{
		// A copy, because Pick writes its new choice back through this argument and the cases are
		// const.
		FString Remembered = Case.Remembered;
		const auto Picked = FTeskuConditionImage::Pick(Remembered, Case.Request);
		// Checked ahead of the error branch, since a refused call can change the remembered path
		// too.
		EXPECT_EQ(Utf8(Remembered), Utf8(Case.RememberedAfter)) << Case.What;
		if (Case.Error)
		{
			ASSERT_TRUE(Picked.HasError()) << Case.What;
			// Only the start is compared, because the rest of the message holds a path that
			// differs from run to run.
			EXPECT_TRUE(Picked.GetError().Message.StartsWith(FString(TEXT("Condition image: ")) + Case.Error)) << Utf8(Picked.GetError().Message);
			EXPECT_EQ(Utf8(Picked.GetError().Code), "invalid_condition_image");
			continue;
		}
		ASSERT_TRUE(Picked.HasValue()) << Case.What << ": " << Utf8(Picked.GetError().Message);
		EXPECT_EQ(Utf8(Picked.GetValue().AssetId), Utf8(Case.PickedAsset)) << Case.What;
		EXPECT_EQ(Utf8(Picked.GetValue().Path), Utf8(Case.PickedPath)) << Case.What;
		EXPECT_EQ(Picked.GetValue().IsSet(), !Case.PickedAsset.IsEmpty() || !Case.PickedPath.IsEmpty()) << Case.What;
	}
}

TEST_F(FTeskuConditionImageTest, ResolveUploadsAPickedFileOnceAndPassesAnAssetIdOn)
{
	int Calls = 0;
	TArray<uint8> SentBytes;
	FString SentName;
	auto Upload = [&](const TArray<uint8>& Bytes, const FString& Name) -> TValueOrError<FString, FTeskuError>
	{
		++Calls;
		SentBytes = Bytes;
		SentName = Name;
		return MakeValue(FString(TEXT("uploaded-1")));
	};

	FTeskuConditionPick ById;
	ById.AssetId = TEXT("asset-3");
	const auto Passed = FTeskuConditionImage::Resolve(ById, Upload);
	ASSERT_TRUE(Passed.HasValue());
	EXPECT_EQ(Utf8(Passed.GetValue()), "asset-3");
	const auto Nothing = FTeskuConditionImage::Resolve(FTeskuConditionPick(), Upload);
	ASSERT_TRUE(Nothing.HasValue());
	EXPECT_TRUE(Nothing.GetValue().IsEmpty());
	// Neither an asset id nor an empty pick may reach the upload. The file below must then bring
	// the count to exactly 1.
	EXPECT_EQ(Calls, 0);

	FTeskuConditionPick ByPath;
	// 300 bytes rather than File's usual 16, and a space in the name, to show that the whole file
	// is sent under its bare name without the folder.
	ByPath.Path = File(TEXT("ref image.webp"), 300);
	const auto Uploaded = FTeskuConditionImage::Resolve(ByPath, Upload);
	ASSERT_TRUE(Uploaded.HasValue());
	EXPECT_EQ(Utf8(Uploaded.GetValue()), "uploaded-1");
	EXPECT_EQ(Calls, 1);
	EXPECT_EQ(SentBytes.Num(), 300);
	EXPECT_EQ(Utf8(SentName), "ref image.webp");
}

TEST_F(FTeskuConditionImageTest, ResolveWrapsUploadFailuresButNotACancel)
{
	FTeskuConditionPick Pick;
	Pick.Path = File(TEXT("a.png"));
	// The wrapping adds to the message only. Kind, status and code come through unchanged, so a
	// caller can still tell a 403 from other failures.
	const auto Failed = FTeskuConditionImage::Resolve(Pick, [](const TArray<uint8>&, const FString&) -> TValueOrError<FString, FTeskuError>
		{ return MakeError(FTeskuError::Api(TEXT("Storage said no."), 403, TEXT("ACCESS_DENIED"))); });
	ASSERT_TRUE(Failed.HasError());
	EXPECT_EQ(Failed.GetError().Kind, ETeskuErrorKind::Api);
	EXPECT_EQ(Failed.GetError().Status, 403);
	EXPECT_EQ(Utf8(Failed.GetError().Code), "ACCESS_DENIED");
	EXPECT_EQ(Utf8(Failed.GetError().Message), "The condition image could not be uploaded: Storage said no.");

	// A cancel is passed on with its own kind and text, because it is not a failed upload and
	// should not be reported as one.
	const auto Cancelled = FTeskuConditionImage::Resolve(Pick, [](const TArray<uint8>&, const FString&) -> TValueOrError<FString, FTeskuError>
		{ return MakeError(FTeskuError::Cancelled()); });
	ASSERT_TRUE(Cancelled.HasError());
	EXPECT_EQ(Cancelled.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_EQ(Utf8(Cancelled.GetError().Message), "Cancelled.");
}

TEST_F(FTeskuConditionImageTest, ResolveRefusesAFileThatWentOrGrewSinceItWasPicked)
{
	int Calls = 0;
	auto Upload = [&](const TArray<uint8>&, const FString&) -> TValueOrError<FString, FTeskuError>
	{
		++Calls;
		return MakeValue(FString(TEXT("x")));
	};
	// Built by hand, because Pick would already refuse a missing file. Resolve has to find out for
	// itself when it reads, and its message differs from CheckFile's.
	FTeskuConditionPick Gone;
	Gone.Path = Folder / TEXT("removed.png");
	ExpectRefused(FTeskuConditionImage::Resolve(Gone, Upload), "Condition image: Could not read " + Utf8(Gone.Path) + ".");

	FString Remembered;
	FTeskuConditionRequest Request;
	Request.Path = File(TEXT("grows.png"));
	const auto Picked = FTeskuConditionImage::Pick(Remembered, Request);
	ASSERT_TRUE(Picked.HasValue());
	// The file had 16 bytes when it was picked and is now one byte over the limit, so Resolve must
	// measure it again rather than rely on the earlier check.
	File(TEXT("grows.png"), FTeskuConditionImage::MaxBytes + 1);
	ExpectRefused(FTeskuConditionImage::Resolve(Picked.GetValue(), Upload), "Condition image: Images must be 5 MB or smaller.");
	// Both refusals must come before anything is sent.
	EXPECT_EQ(Calls, 0);
}

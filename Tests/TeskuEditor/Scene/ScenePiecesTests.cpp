// The shared scene checks: labels, prompts, crop files, model options, the error prefix, prompt
// composition and the call gate.
#include <atomic>
#include <limits>
#include "Misc/FileHelper.h"
#include "Scene/TeskuSceneCallGate.h"
#include "Scene/TeskuScenePieces.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"
#include "gtest/gtest.h"

// Checks the small rules that scene jobs rely on, by calling them directly with no editor fixture
// and no fake service. Most of them take plain values and return either a cleaned value or an
// error with a code, so the cases are tables of input and expected output. The call gate is
// different: its slot count is shared by the process, so its test starts by expecting zero in use
// and has to return what it takes.
TEST(ScenePieces, LabelsAreCollapsedCutAndNeverEmpty)
{
	const FString Seventy = FString::ChrN(70, TEXT('x'));
	// A run of whitespace becomes one space, so "\r\n" gives one and not two, and the ends are
	// trimmed. If nothing is left, the label is "Scene asset". Seventy characters are cut to the
	// first 60.
	const struct
	{
		FString Given;
		FString Expected;
	} Cases[] = {
		{TEXT("  red   chair \t"), TEXT("red chair")},
		{TEXT("a\nb\r\nc"), TEXT("a b c")},
		{TEXT("   "), TEXT("Scene asset")},
		{TEXT(""), TEXT("Scene asset")},
		{Seventy, Seventy.Left(60)},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FTeskuScenePieces::CleanSceneLabel(Case.Given), Case.Expected) << Utf8(Case.Given);
	}
}

TEST(ScenePieces, PromptsAreCollapsedThenBounded)
{
	// Message holds the cleaned prompt for accepted rows and the error text for refused ones.
	// Length is judged after collapsing: " ab  " is 5 characters as typed but 2 once cleaned, so
	// it fails, while 16304 letters with four outer spaces still pass.
	const struct
	{
		FString Given;
		bool bAccepted;
		FString Message;
	} Cases[] = {
		{TEXT("  a   b "), true, TEXT("a b")},
		{TEXT(" ab  "), false, TEXT("Enter a prompt of at least 3 characters.")},
		{TEXT("   "), false, TEXT("Enter a prompt of at least 3 characters.")},
		{FString::ChrN(16304, TEXT('p')), true, FString::ChrN(16304, TEXT('p'))},
		{FString::ChrN(16305, TEXT('p')), false, TEXT("Prompts can be at most 16304 characters here.")},
		{TEXT("  ") + FString::ChrN(16304, TEXT('p')) + TEXT("  "), true, FString::ChrN(16304, TEXT('p'))},
	};
	for (const auto& Case : Cases)
	{
		TValueOrError<FString, FTeskuError> Checked = FTeskuScenePieces::CheckScenePrompt(Case.Given);
		// Has to stop the test on a mismatch, because the branches below read the value or the
		// error, and only one of them exists.
		ASSERT_EQ(Checked.HasValue(), Case.bAccepted) << Case.Given.Len();
		if (Case.bAccepted)
		{
			EXPECT_EQ(Checked.GetValue(), Case.Message);
		}
		else
		{
			EXPECT_EQ(Checked.GetError().Code, TEXT("invalid_prompt"));
			EXPECT_EQ(Checked.GetError().Message, Case.Message);
		}
	}
}

TEST(ScenePieces, CropFilesMustBeSmallPicturesThatExist)
{
	FTempFolder Folder;
	const FString Gif = Folder / TEXT("crop.gif");
	const FString Large = Folder / TEXT("large.png");
	const FString Good = Folder / TEXT("good.png");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("GIF89a"), *Gif));
	TArray<uint8> SixMegabytes;
	// Six megabytes of zeros under a .png name: the size is the only thing wrong with this file.
	SixMegabytes.SetNumZeroed(6 * 1024 * 1024);
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(SixMegabytes, *Large));
	// Three letters of text pass as good.png, so the check goes by the path and size and does not
	// decode the picture.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("png"), *Good));

	// An empty path gets the same code as a missing file, so callers need no separate case for it.
	const struct
	{
		FString Path;
		FString Code;
	} Refused[] = {
		{Folder / TEXT("missing.png"), TEXT("file_not_found")},
		{FString(), TEXT("file_not_found")},
		{Gif, TEXT("unsupported_format")},
		{Large, TEXT("file_too_large")},
	};
	for (const auto& Case : Refused)
	{
		TValueOrError<FString, FTeskuError> Resolved = FTeskuScenePieces::ResolveCropPath(Case.Path);
		ASSERT_TRUE(Resolved.HasError()) << Utf8(Case.Path);
		EXPECT_EQ(Resolved.GetError().Code, Case.Code) << Utf8(Case.Path);
	}
	TValueOrError<FString, FTeskuError> Resolved = FTeskuScenePieces::ResolveCropPath(Good);
	ASSERT_TRUE(Resolved.HasValue());
	EXPECT_EQ(Resolved.GetValue(), Good);
}

TEST(ScenePieces, MarginsFromZeroToAHalfPass)
{
	for (const double Margin : {0.0, 0.08, 0.5})
	{
		EXPECT_TRUE(FTeskuScenePieces::CheckSceneMargin(Margin).HasValue()) << Margin;
	}
	// NaN is listed because its comparisons are false: a test written as "below 0 or above 0.5"
	// would let it through.
	for (const double Margin : {-0.01, 0.51, std::numeric_limits<double>::quiet_NaN()})
	{
		TValueOrError<void, FTeskuError> Checked = FTeskuScenePieces::CheckSceneMargin(Margin);
		ASSERT_TRUE(Checked.HasError()) << Margin;
		EXPECT_EQ(Checked.GetError().Code, TEXT("invalid_margin"));
	}
}

TEST(ScenePieces, MeshOptionsTheModelDoesNotOfferAreRefusedNotReplaced)
{
	// The notes say "using ..." but the result is still an error; the default is named, not
	// applied. In the last row the unknown model falls back to the default one, which then judges
	// the count and the texture, so one call reports three problems joined by spaces.
	const struct
	{
		FString Model;
		int32 PolygonCount;
		FString Texture;
		FString Notes;
	} Refused[] = {
		{TEXT("nope"), 0, TEXT(""), TEXT("Model 'nope' is not offered; using Hunyuan 3D 3.1 Pro.")},
		{TEXT("meshy_6"), 12345, TEXT(""), TEXT("Meshy 6 does not offer 12345 polygons; using 30000.")},
		{TEXT("meshy_6"), 0, TEXT("16k"), TEXT("Meshy 6 does not offer texture '16k'.")},
		{TEXT(""), 0, TEXT("4k"), TEXT("Hunyuan 3D 3.1 Pro does not offer texture '4k'.")},
		{TEXT("nope"), 7, TEXT("4k"),
			TEXT("Model 'nope' is not offered; using Hunyuan 3D 3.1 Pro. Hunyuan 3D 3.1 Pro does not offer 7 polygons; using 500000. "
				 "Hunyuan 3D 3.1 Pro does not offer texture '4k'.")},
	};
	for (const auto& Case : Refused)
	{
		TValueOrError<FTeskuGen3dSelection, FTeskuError> Checked = FTeskuScenePieces::CheckSceneMeshOptions(Case.Model, Case.PolygonCount, Case.Texture);
		ASSERT_TRUE(Checked.HasError()) << Utf8(Case.Model);
		EXPECT_EQ(Checked.GetError().Code, TEXT("unsupported_option"));
		EXPECT_EQ(Checked.GetError().Message, Case.Notes);
	}

	// A count of 0 or below means the model's default: 0 gives 30000 for meshy_6 and -5 gives
	// 40000 for tripo_h3_1. An empty texture also takes the model's default, which may itself be
	// empty. Model ids match in any letter case and come back in catalogue spelling.
	const struct
	{
		FString Model;
		int32 PolygonCount;
		FString Texture;
		FString ExpectedModel;
		int32 ExpectedCount;
		FString ExpectedTexture;
	} Accepted[] = {
		{TEXT(""), 0, TEXT(""), TEXT("hunyuan_3d_3_1"), 500000, TEXT("")},
		{TEXT("meshy_6"), 0, TEXT(""), TEXT("meshy_6"), 30000, TEXT("4k")},
		{TEXT("MESHY_6"), 100000, TEXT("8k"), TEXT("meshy_6"), 100000, TEXT("8k")},
		{TEXT("tripo_h3_1"), -5, TEXT("detailed"), TEXT("tripo_h3_1"), 40000, TEXT("detailed")},
	};
	for (const auto& Case : Accepted)
	{
		TValueOrError<FTeskuGen3dSelection, FTeskuError> Checked = FTeskuScenePieces::CheckSceneMeshOptions(Case.Model, Case.PolygonCount, Case.Texture);
		ASSERT_TRUE(Checked.HasValue()) << Utf8(Case.Model) << ": " << Utf8(Checked.GetError().Message);
		EXPECT_EQ(Checked.GetValue().Model.Id, Case.ExpectedModel);
		EXPECT_EQ(Checked.GetValue().PolygonCount, Case.ExpectedCount);
		EXPECT_EQ(Checked.GetValue().Texture, Case.ExpectedTexture);
	}
}

TEST(ScenePieces, ErrorsCarryTheLabelExceptCancellations)
{
	const FTeskuError Prefixed = FTeskuScenePieces::PrefixSceneError(TEXT("Chair"), FTeskuError::Api(TEXT("Node not found."), 404, TEXT("not_found")));
	EXPECT_EQ(Prefixed.Message, TEXT("Chair: Node not found."));
	// Only the message gains the label. Kind, status and code must survive, so that callers can
	// still tell errors apart by them.
	EXPECT_EQ(Prefixed.Kind, ETeskuErrorKind::Api);
	EXPECT_EQ(Prefixed.Status, 404);
	EXPECT_EQ(Prefixed.Code, TEXT("not_found"));
	const FTeskuError Cancelled = FTeskuError::Cancelled();
	// A cancellation passes through with its message unchanged.
	EXPECT_EQ(FTeskuScenePieces::PrefixSceneError(TEXT("Chair"), Cancelled).Message, Cancelled.Message);
}

TEST(ScenePieces, PromptsNameTheCropByItsAssetToken)
{
	// Each @crop, in any letter case, is replaced by the token. A prompt without one gets the
	// token and a space in front, so the picture is always named. "@crops" is a longer word and
	// does not count, so that prompt keeps it and gets the token in front.
	const struct
	{
		FString Prompt;
		FString Sent;
	} Cases[] = {
		{TEXT("a chair"), TEXT("@[crop](asset:c1) a chair")},
		{TEXT("the @crop chair"), TEXT("the @[crop](asset:c1) chair")},
		{TEXT("the @CROP chair"), TEXT("the @[crop](asset:c1) chair")},
		{TEXT("like @crops do"), TEXT("@[crop](asset:c1) like @crops do")},
		{TEXT("@crop and @crop again"), TEXT("@[crop](asset:c1) and @[crop](asset:c1) again")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FTeskuScenePieces::ComposeScenePrompt(Case.Prompt, TEXT("c1")), Case.Sent) << Utf8(Case.Prompt);
	}
}

TEST(ScenePieces, CanvasRowsAreFourHundredApartAndNeverNegative)
{
	// The arguments are column, then row, each 400 units: row 2 gives y = 800 and column 3 gives x
	// = 1200. Row -3 is raised to 0 instead of landing at -1200.
	EXPECT_EQ(FTeskuScenePieces::CanvasPosition(0, 2), FVector2D(0, 800));
	EXPECT_EQ(FTeskuScenePieces::CanvasPosition(1, 2), FVector2D(400, 800));
	EXPECT_EQ(FTeskuScenePieces::CanvasPosition(3, -3), FVector2D(1200, 0));
}

TEST(SceneCallGate, AFullGateLetsACancelledWaiterGo)
{
	// A slot leaked by an earlier test in the same process would show here, before it could make
	// the loop below wait for a free one.
	ASSERT_EQ(FTeskuSceneCallGate::InUse(), 0);
	bool Held[FTeskuSceneCallGate::MaxSlots] = {};
	for (bool& bHeld : Held)
	{
		bHeld = FTeskuSceneCallGate::AcquireSceneSlot(nullptr);
		ASSERT_TRUE(bHeld);
	}
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 4);

	// Set before anyone waits, so Acquire on the full gate returns false at once and the test
	// cannot hang.
	std::atomic<bool> Cancelled{true};
	{
		FTeskuSceneCallGate::FSlot Waiting(&Cancelled);
		EXPECT_FALSE(Waiting.Acquire());
		EXPECT_FALSE(Waiting.IsHeld());
	}
	// Still 4 after Waiting is destroyed: a slot object that never got a slot must not give one
	// back.
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 4);

	// A slot is given back once, whoever calls release twice.
	FTeskuSceneCallGate::ReleaseSceneSlot(Held[0]);
	FTeskuSceneCallGate::ReleaseSceneSlot(Held[0]);
	// One slot fewer after two releases through the same bool, 4 to 3 and not 2. Counting the
	// second would let too many callers in.
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 3);
	{
		FTeskuSceneCallGate::FSlot Next(&Cancelled);
		// The cancel flag is still true, yet the free slot is taken. Cancelling ends a wait; it
		// does not refuse a slot that is open.
		EXPECT_TRUE(Next.Acquire());
		EXPECT_EQ(FTeskuSceneCallGate::InUse(), 4);
	}
	// Next gave its slot back when its scope ended, without an explicit release.
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 3);
	// Held[0] is released once more here and again changes nothing, so the three slots still held
	// bring the count to exactly 0.
	for (bool& bHeld : Held)
	{
		FTeskuSceneCallGate::ReleaseSceneSlot(bHeld);
	}
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 0);
}

TEST(ScenePieces, ReferenceImagesAreNamedByTheirBytes)
{
	// The .png extension doubles as the fallback for bytes that match nothing else. Two bytes of
	// the JPEG start are not enough, and a RIFF file counts as .webp only with the full WEBP mark
	// at bytes 8 to 11: cut to 11 bytes, or marked AVI, it falls back.
	const struct
	{
		TArray<uint8> Bytes;
		FString Extension;
	} Cases[] = {
		{{0xFF, 0xD8, 0xFF, 0xE0}, TEXT(".jpg")},
		{{0xFF, 0xD8}, TEXT(".png")},
		{{'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'E', 'B', 'P'}, TEXT(".webp")},
		{{'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'E', 'B'}, TEXT(".png")},
		{{'R', 'I', 'F', 'F', 1, 0, 0, 0, 'A', 'V', 'I', ' '}, TEXT(".png")},
		{{0x89, 'P', 'N', 'G'}, TEXT(".png")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FTeskuScenePieces::SceneImageExtension(Case.Bytes), Case.Extension) << Case.Bytes.Num();
	}
}

// The candidate tiles and the chosen image's block: one tile per candidate with the held one
// framed, rebuilt when the held image moves; "More like this" putting a prompt with 4 images into
// every open Create page; an image handed to Retexture as its reference; the preview's size.
#include "CreateTab/CreateTabTest.h"

#include "Framework/Testing/SlateControlTesting.h"
#include "Texture/TeskuTextureState.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SWrapBox.h"

namespace
{
	// Presses the buttons on the candidate tiles and on the held image, then checks what arrives
	// in the generate state, in the open pages and in the Retexture state. SetUp supplies a save
	// target and puts known old values into the Retexture reference, so that a hand-over can be
	// told from no change. Tests that call Record keep commands from running and look at what was
	// sent; the first test does not, because it needs the real choose_image to move the held
	// image.
	class FCreateTilesTest : public FCreateTabTest
	{
	public:
		void SetUp() override
		{
			FCreateTabTest::SetUp();
			SaveToDefault(true);
			FTeskuTextureState::Get().Retexture.ReferencePath = TEXT("/before/ref.png");
			FTeskuTextureState::Get().Retexture.ReferenceLabel = TEXT("before");
			TextureChanges = 0;
			// Counts change events, so a test can require exactly one per hand-over. The lambda
			// captures the fixture, which is why the handle is kept for removal.
			TextureHandle = FTeskuTextureState::Get().OnChanged.AddLambda([this]() { ++TextureChanges; });
		}

		void TearDown() override
		{
			// The listener is removed first, while the texture state is still there and before the
			// fixture it captures goes away.
			FTeskuTextureState::Get().OnChanged.Remove(TextureHandle);
			FTeskuTextureState::Shutdown();
			FCreateTabTest::TearDown();
		}

		/** The frame around a candidate's tile. */
		TSharedRef<SBorder> FrameOf(int32 Index) const
		{
			// Climbs from the tagged widget to the nearest one whose type is exactly SBorder. The
			// name is compared because SButton also derives from SBorder and must be passed over.
			// A missing tile or frame stops at the check.
			TSharedPtr<SWidget> At = Find(FString::Printf(TEXT("Create.Candidate.%d"), Index));
			while (At.IsValid() && At->GetTypeAsString() != TEXT("SBorder")) { At = At->GetParentWidget(); }
			check(At.IsValid());
			return StaticCastSharedRef<SBorder>(At.ToSharedRef());
		}

		int32 TextureChanges = 0;
		FDelegateHandle TextureHandle;
	};
}

TEST_F(FCreateTilesTest, FourCandidatesTheHeldOneFramedAndTheFrameMovesWithTheChoice)
{
	UseCandidates("an oak barrel", {"an oak barrel", "an oak barrel", "an oak barrel", "an oak barrel"}, 1);
	Open();
	const FSlateColor Accent(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent")));
	// White with zero alpha: a tile that is not held keeps its border but the border cannot be
	// seen.
	const FSlateColor Clear(FLinearColor(1.0f, 1.0f, 1.0f, 0.0f));
	ASSERT_EQ(TeskuUi::CollectTagged(Page.ToSharedRef(), TEXT("Create.Candidate.")).Num(), 4);
	for (int32 Index = 0; Index < 4; ++Index)
	{
		const FString Id = FString::Printf(TEXT("Create.Candidate.%d"), Index);
		EXPECT_EQ(FrameOf(Index)->GetBorderBackgroundColor(), Index == 1 ? Accent : Clear) << Index;
		EXPECT_EQ(Tooltip(Id), Index == 1 ? "The image Create 3D asset will use (choose_image)" : "Use this image for Create 3D asset (choose_image)") << Index;
		EXPECT_TRUE(Find(FString::Printf(TEXT("Create.MoreLike.%d"), Index)).IsValid());
		EXPECT_TRUE(Find(FString::Printf(TEXT("Create.AsReference.%d"), Index)).IsValid());
	}

	// The real choose_image moves the held image; the change event rebuilds the row.
	ASSERT_TRUE(Click(TEXT("Create.Candidate.3")));
	Layout();
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().ImageAssetId), "img-3");
	// The row has been rebuilt, so the frames are looked up again; widgets found before the click
	// would belong to the old row.
	EXPECT_EQ(FrameOf(1)->GetBorderBackgroundColor(), Clear);
	EXPECT_EQ(FrameOf(3)->GetBorderBackgroundColor(), Accent);
	EXPECT_EQ(Utf8(Page->Message), "Using image 4 of 4.");
}

TEST_F(FCreateTilesTest, MoreLikeThisPutsThePromptWithFourImagesInEveryOpenPage)
{
	// Candidate 0 has no prompt of its own, which tests the fallback to the state's prompt.
	// Candidate 1 is the held one.
	UseCandidates("the state's prompt", {"", "a brass lamp"}, 1);
	Record();
	Open();
	// A second live page outside any window. It must receive the prompt and the count although its
	// own button is never pressed.
	const TSharedRef<STeskuCreate> Other = SNew(STeskuCreate);
	Sent.clear();
	ASSERT_TRUE(Click(TEXT("Create.MoreLike.0")));
	// Two pages are updated, but the tab is brought forward once.
	EXPECT_EQ(SentText(), (std::vector<std::string>{R"(open_tesku_tab {"tab":"Create"})"}));
	for (const TSharedRef<STeskuCreate>& Each : {Page.ToSharedRef(), Other})
	{
		EXPECT_EQ(Utf8(Each->GetPromptText()), "the state's prompt") << "a candidate without a prompt uses the state's";
		EXPECT_EQ(Each->ImageCount, 4);
		ASSERT_TRUE(Each->CountCombo.IsValid());
		// The combo's selected item must move along with ImageCount, or the page would show a
		// different count from the one it uses.
		EXPECT_EQ(Utf8(Each->CountCombo->GetSelectedItem()->Value), "4");
	}
	ASSERT_TRUE(Click(TEXT("Create.MoreLike.1")));
	EXPECT_EQ(Utf8(Other->GetPromptText()), "a brass lamp");
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().Prompt), "a brass lamp");

	// The held image's own button: its candidate's prompt.
	Sent.clear();
	// The prompt is already "a brass lamp" from the click before, so the command sent is what
	// shows that this press did something.
	ASSERT_TRUE(Click(TEXT("Create.Image.MoreLike"))) << Refusal;
	EXPECT_EQ(Utf8(Page->GetPromptText()), "a brass lamp");
	EXPECT_EQ(SentText(), (std::vector<std::string>{R"(open_tesku_tab {"tab":"Create"})"}));
	STeskuCreate::ReusePrompt(TEXT("an oak barrel"), 9);
	EXPECT_EQ(Other->ImageCount, 4) << "the count is kept to 1..4";
	STeskuCreate::ReusePrompt(TEXT("an oak barrel"), 0);
	EXPECT_EQ(Other->ImageCount, 1);
}

TEST_F(FCreateTilesTest, AnImageBecomesTheRetextureReferenceWithACleanLabel)
{
	// The held image's label differs from its tile's "Label 0", so the two buttons can be told
	// apart at the end.
	UseCandidates("an oak barrel", {"an oak barrel", "an oak barrel"}, 0, "image-generation", "@Old chair!");
	Record();
	Open();
	struct FCase
	{
		const TCHAR* Label;
		const char* Stored;
	};
	// Characters such as "@", "!" and spaces are removed: "@My chair 2!" becomes "Mychair2". When
	// nothing is left, or the label was empty, "reference" stands in.
	const FCase Cases[] = {{TEXT("@My chair 2!"), "Mychair2"}, {TEXT("@@@"), "reference"}, {TEXT(""), "reference"}};
	for (const FCase& Case : Cases)
	{
		Sent.clear();
		const int32 Before = TextureChanges;
		STeskuCreate::UseAsRetextureReference(TEXT("/images/cand.png"), Case.Label);
		EXPECT_EQ(Utf8(FTeskuTextureState::Get().Retexture.ReferencePath), "/images/cand.png");
		EXPECT_EQ(Utf8(FTeskuTextureState::Get().Retexture.ReferenceLabel), Case.Stored) << Utf8(Case.Label);
		EXPECT_EQ(TextureChanges, Before + 1);
		EXPECT_EQ(SentText(), (std::vector<std::string>{R"(open_tesku_tab {"tab":"Retexture"})"}));
	}
	EXPECT_TRUE(Utf8(FTeskuTextureState::Get().Retexture.Prompt).empty()) << "the Retexture prompt is not touched";

	// The tile's button and the held image's button hand over their own picture and label.
	ASSERT_TRUE(Click(TEXT("Create.AsReference.0"))) << Refusal;
	EXPECT_EQ(Utf8(FTeskuTextureState::Get().Retexture.ReferenceLabel), "Label0");
	ASSERT_TRUE(Click(TEXT("Create.Image.AsReference")));
	EXPECT_EQ(Utf8(FTeskuTextureState::Get().Retexture.ReferenceLabel), "Oldchair");
	// The held image's button passes the path in the generate state, not a copy made for
	// Retexture.
	EXPECT_EQ(FTeskuTextureState::Get().Retexture.ReferencePath, FTeskuGenerateService::Get().GetState().ImagePath);
}

TEST_F(FCreateTilesTest, UseThisImagePutsItsPromptBackAndThePreviewSizeStaysInRange)
{
	// The state's prompt differs from the candidate's, so the held image starts out as one from an
	// earlier prompt.
	UseCandidates("a brass lamp", {"an oak barrel"}, 0);
	Record();
	Open();
	EXPECT_TRUE(IsShown(TEXT("Create.Image.UsePrompt")));
	EXPECT_EQ(Utf8(Page->ImageNoteText().ToString()), "Made from an earlier prompt. Create makes a new image from the prompt above first.");
	ASSERT_TRUE(Click(TEXT("Create.Image.UsePrompt")));
	Layout();
	EXPECT_EQ(Utf8(Page->GetPromptText()), "an oak barrel");
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().Prompt), "an oak barrel");
	EXPECT_EQ(Utf8(Page->ImageNoteText().ToString()), "3D will be made from this image.");
	EXPECT_FALSE(IsShown(TEXT("Create.Image.UsePrompt")));
	// Putting the prompt back is done within the page and the service, with no command.
	EXPECT_TRUE(Sent.empty());

	const TSharedRef<SSlider> Slider = StaticCastSharedRef<SSlider>(Find(TEXT("Create.PreviewSize")).ToSharedRef());
	// The slider runs from 0 to 1 over sizes 96 to 420, a span of 324. The initial size of 200
	// sits at 104 / 324, about 0.32, and the middle gives 96 + 162 = 258.
	EXPECT_NEAR(Slider->GetValue(), (200.0f - 96.0f) / 324.0f, 1e-5f);
	struct FCase
	{
		float Value;
		float Size;
	};
	for (const FCase& Case : {FCase{0.0f, 96.0f}, FCase{1.0f, 420.0f}, FCase{0.5f, 258.0f}})
	{
		ASSERT_TRUE(FSlateControlTesting::SetSliderValue(Slider, Case.Value));
		EXPECT_FLOAT_EQ(Page->PreviewSize, Case.Size) << Case.Value;
	}
	// Calls the handler directly with values beyond the slider's range. Without the clamp, -0.5
	// would give -66 and 7 would give 2364.
	Page->OnPreviewSizeChanged(-0.5f);
	EXPECT_FLOAT_EQ(Page->PreviewSize, 96.0f);
	Page->OnPreviewSizeChanged(7.0f);
	EXPECT_FLOAT_EQ(Page->PreviewSize, 420.0f);
}

TEST_F(FCreateTilesTest, AnUploadOrAPromptlessCandidateCannotAskForMoreLikeIt)
{
	struct FCase
	{
		const char* What;
		const char* StatePrompt;
		std::vector<std::string> Prompts;
		int Chosen;
		const char* Source;
		bool bEnabled;
	};
	// The candidate's own prompt or the state's is enough; the button is disabled only when both
	// are empty.
	const FCase Cases[] = {
		{"a candidate with its prompt", "", {"an oak barrel"}, 0, "image-generation", true},
		{"no prompt anywhere", "", {""}, 0, "image-generation", false},
		{"the state's prompt stands in", "a lamp", {""}, 0, "image-generation", true},
	};
	Record();
	for (const FCase& Case : Cases)
	{
		UseCandidates(Case.StatePrompt, Case.Prompts, Case.Chosen, Case.Source);
		Open();
		EXPECT_EQ(IsEnabled(TEXT("Create.Image.MoreLike")), Case.bEnabled) << Case.What;
	}
	// An uploaded image is no candidate.
	UseGenerateState(R"({"version":1,"prompt":"a lamp","image_asset_id":"up-1","image_path":"/x.png","source_kind":"image"})");
	Open();
	// The state has a prompt here, but it does not stand in for an upload, because the image
	// matches no candidate.
	EXPECT_FALSE(IsEnabled(TEXT("Create.Image.MoreLike")));
}

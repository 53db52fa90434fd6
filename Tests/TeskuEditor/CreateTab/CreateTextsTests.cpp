// The Create page's live texts: what the Create and Generate buttons, the image heading and the
// chosen image's name say for each kind of image, the image price arithmetic (unknown stays
// unknown, truncated prices, grouped figures), the option and queue texts, the status line and
// the colours of its states.
#include "CreateTab/CreateTabTest.h"

#include <functional>
#include "Services/TeskuMintWatch.h"

namespace
{
	// Calls the page's text, colour and visibility methods directly instead of reading them off
	// widgets. Each test opens one page, then changes the services or the page's fields behind it
	// and asks again, so the answers must be worked out from the current state at each call.
	// Commands are recorded and answered with an empty result from SetUp on, so none reaches its
	// handler. The expected strings are exact, and a change of wording on the page has to be made
	// here as well.
	class FCreateTextsTest : public FCreateTabTest
	{
	public:
		void SetUp() override
		{
			FCreateTabTest::SetUp();
			Record();
		}

		// Wraps a colour of the plug-in's style for comparison with what the page returns. The
		// style is created in SetUp, so this can only be called from a running test.
		static FSlateColor Named(const TCHAR* Name) { return FSlateColor(FTeskuStyle::Get().GetColor(FName(Name))); }
		static std::string S(const FText& Text) { return Utf8(Text.ToString()); }
	};
}

TEST_F(FCreateTextsTest, TheButtonsAndHeadingFollowTheChosenImage)
{
	struct FCase
	{
		const char* What;
		int Chosen;
		const char* Source;
		const char* Label;
		const TCHAR* Prompt;
		const char* Create;
		const char* Generate;
		const char* Heading;
		const char* Name;
	};
	// The start of the heading for an image that will be used as it is. Such rows give only the
	// name in their Heading column, and the full sentence is put together in the loop.
	const char* const Using = "Image reference (optional): using \"";
	// Two things decide the row: whether an image is held, and whether it belongs to the current
	// prompt. The prompts are compared without regard to case or outer spaces, so "  An OAK barrel
	// " still matches "an oak barrel". An image of kind "image" is an upload and fits any prompt.
	const FCase Cases[] = {
		{"no image", -1, "image-generation", "", TEXT("an oak barrel"), "Make image, then 3D", "Generate image",
			"Image reference (optional): none, the image is made from the prompt", ""},
		{"an image of this prompt", 0, "image-generation", "Oak", TEXT("an oak barrel"), "Create 3D asset", "Regenerate image", "Oak", "Oak"},
		{"this prompt in other letters and spaces", 0, "image-generation", "Oak", TEXT("  An OAK barrel "), "Create 3D asset", "Regenerate image", "Oak", "Oak"},
		{"an image of another prompt", 0, "image-generation", "Oak", TEXT("a brass lamp"), "Make image, then 3D", "Regenerate image",
			"Image reference (optional): \"Oak\" is from an earlier prompt", "Oak"},
		{"an upload, whatever the prompt", 0, "image", "Oak", TEXT("a brass lamp"), "Create 3D asset", "Regenerate image", "Oak", "Oak"},
		{"an empty label shows the id", 0, "image-generation", "", TEXT("an oak barrel"), "Create 3D asset", "Regenerate image", "img-0", "img-0"},
	};
	Open();
	for (const FCase& Case : Cases)
	{
		UseCandidates("an oak barrel", {"an oak barrel"}, Case.Chosen, Case.Source, Case.Label);
		// Has to follow UseCandidates, which writes a whole new state with its own prompt and
		// would overwrite this one.
		FTeskuGenerateService::Get().SetPrompt(Case.Prompt, false);
		EXPECT_EQ(S(Page->CreateButtonText()), Case.Create) << Case.What;
		EXPECT_EQ(S(Page->GenerateButtonText()), Case.Generate) << Case.What;
		const std::string Heading = S(Page->ImageSectionHeader());
		// A Heading that starts with "Image reference" is the complete text; anything else is a
		// name to be put between the prefix and the closing quote.
		if (std::string(Case.Heading).find("Image reference") == 0) { EXPECT_EQ(Heading, Case.Heading) << Case.What; }
		else { EXPECT_EQ(Heading, Using + std::string(Case.Heading) + "\"") << Case.What; }
		EXPECT_EQ(S(Page->ChosenImageName()), Case.Name) << Case.What;
		// Derived from the expected columns, not from the page: a new image will be made although
		// one is held. Only the "a brass lamp" row with a generated image meets this, and it alone
		// gets the warning colour and the button that restores the prompt.
		const bool bOther = std::string(Case.Create) == "Make image, then 3D" && Case.Chosen >= 0;
		EXPECT_EQ(Page->ImageSectionHeaderColor(), bOther ? Named(TEXT("Tesku.Colors.Warn")) : FSlateColor::UseForeground()) << Case.What;
		EXPECT_EQ(Page->UsePromptVisibility(), bOther ? EVisibility::Visible : EVisibility::Collapsed) << Case.What;
	}
	// The last row left an image of the current prompt in place, so this is the tip for using it.
	// Dropping the image below switches to the from_prompt tip.
	EXPECT_EQ(S(Page->CreateButtonTip()), "Turn the image into a textured, sim-ready 3D asset and import it (create_3d_asset)");
	UseCandidates("an oak barrel", {"an oak barrel"}, -1);
	EXPECT_EQ(S(Page->CreateButtonTip()),
		"Make one image from the prompt, then turn it into a textured, sim-ready 3D asset and import it (create_3d_asset from_prompt). Spends one image generation more.");
}

TEST_F(FCreateTextsTest, ImagePricesMultiplyOnlyKnownPrices)
{
	Open();
	struct FCase
	{
		int32 Count;
		TOptional<double> Price;
		const char* Line;
		const char* Tip;
	};
	// A price is truncated before it is multiplied: 2.9 becomes 2, and 3 images cost 6, not 8. An
	// unset price is unknown and leaves the sum out of the tip, while 0.0 is a known price and
	// shows as 0 credits. One image has no multiplication to show.
	const FCase Cases[] = {
		{4, TOptional<double>(), "Price not loaded yet",
			"Make 4 candidate images from the prompt, then click the best one (generate_image count 4). Spends 4 image generation(s)."},
		{1, 0.0, "About 0 credits", "Make a reference image from the prompt (generate_image). Spends 1 image generation(s): about 0 credits."},
		{3, 2.9, "3 images x 2 = about 6 credits",
			"Make 3 candidate images from the prompt, then click the best one (generate_image count 3). Spends 3 image generation(s): about 6 credits."},
		{4, 250.0, "4 images x 250 = about 1,000 credits",
			"Make 4 candidate images from the prompt, then click the best one (generate_image count 4). Spends 4 image generation(s): about 1,000 credits."},
		{2, 5.0, "2 images x 5 = about 10 credits",
			"Make 2 candidate images from the prompt, then click the best one (generate_image count 2). Spends 2 image generation(s): about 10 credits."},
	};
	for (const FCase& Case : Cases)
	{
		SetPrices(Case.Price, TOptional<double>());
		Page->ImageCount = Case.Count;
		EXPECT_EQ(S(Page->ImagePriceText()), Case.Line) << Case.Count;
		EXPECT_EQ(S(Page->GenerateButtonTip()), Case.Tip) << Case.Count;
	}
	// An unknown price makes every sum with it unknown, never a sum with -1.
	SetPrices(TOptional<double>(), 5.0);
	// -1 is the marker for an unknown cost. Here the 3D price is known and the image price is not.
	EXPECT_EQ(Page->ImageRunCost(), -1);
	EXPECT_EQ(Page->ImageThenCreateCost(), -1);
	SetPrices(3.0, TOptional<double>());
	EXPECT_EQ(Page->ImageThenCreateCost(), -1);
	SetPrices(3.0, 5.0);
	// ImageCount is still 2 from the last row, yet the sum is 3 + 5 = 8 and not 11: a Create that
	// makes its own image pays for one image only.
	EXPECT_EQ(Page->ImageThenCreateCost(), 8);
	// SetPrices leaves the PBR price at 0 by default, so 3D and PBR together come to 5.
	EXPECT_EQ(S(Page->CreatePriceText()), "About 5 credits (3D + PBR)");
	SetPrices(3.0, TOptional<double>());
	EXPECT_EQ(S(Page->CreatePriceText()), "Price shows once prices are loaded");
}

TEST_F(FCreateTextsTest, OptionQueueAndMintTextsFollowTheServices)
{
	Open();
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	EXPECT_EQ(S(Page->SaveToText()), "Choose a project");
	{
		// Loading replaces the "Choose a project" text. The job is cancelled and drained inside
		// this block so that the key is free again before the next text is read.
		const TSharedRef<FTeskuJob> Listing = HoldKey(FTeskuGenerateService::ProjectsBusyKey());
		ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuJobManager::Get().IsBusy(FTeskuGenerateService::ProjectsBusyKey()); }, 30.0));
		EXPECT_EQ(S(Page->SaveToText()), "Loading your projects...");
		FTeskuJobManager::Get().Cancel(Listing->Id);
		DrainJobs();
	}
	SaveToDefault(true);
	EXPECT_EQ(S(Page->SaveToText()), "No specific project (Unreal 1)");

	// Polygon counts are shortened: 1500000 reads 1.5M and 500000 reads 500K. An empty texture
	// option and a mint wait that is off drop out of the heading altogether, with no gap or stray
	// comma.
	Generate.SetModelOptions(TEXT("tripo_h3_1"), 1500000, TEXT("detailed"));
	Generate.SetWaitForMint(true);
	EXPECT_EQ(S(Page->MintSectionHeader()), "Mint settings: Tripo H3.1, 1.5M, Detailed, waits for the finished asset");
	EXPECT_EQ(S(Page->ModelText()), "Tripo H3.1");
	EXPECT_EQ(S(Page->TextureText()), "Detailed");
	Generate.SetModelOptions(TEXT("hunyuan_3d_3_1"), 500000, FString());
	Generate.SetWaitForMint(false);
	EXPECT_EQ(S(Page->MintSectionHeader()), "Mint settings: Hunyuan 3D 3.1 Pro, 500K");
	EXPECT_EQ(S(Page->PolygonsText()), "500K");
	EXPECT_EQ(S(Page->TextureText()), "");

	EXPECT_EQ(Page->MintWatchVisibility(), EVisibility::Collapsed);
	for (const TCHAR* Id : {TEXT("asset-a"), TEXT("asset-b")})
	{
		FTeskuMintWatch Watch;
		Watch.PbrAssetId = Id;
		Watch.Name = Id;
		FTeskuMintWatcher::Get().Add(Watch);
		// The first pass has one watch and expects the singular text, the second has two and
		// expects the plural.
		const bool bOne = FTeskuMintWatcher::Get().GetWatches().Num() == 1;
		EXPECT_EQ(S(Page->MintWatchText()), bOne ? "1 early copy will be re-imported in place once Tesku mints it."
												  : "2 early copies will be re-imported in place once Tesku mints them.");
	}
	EXPECT_EQ(Page->MintWatchVisibility(), EVisibility::Visible);

	EXPECT_EQ(Page->QueueVisibility(), EVisibility::Collapsed);
	for (int32 Index = 0; Index < 3; ++Index) { QueueCreate(); }
	EXPECT_EQ(Page->QueueVisibility(), EVisibility::Visible);
	EXPECT_EQ(S(Page->QueueText()), "3 Create(s) waiting their turn (see the Jobs tab).");
	// Holding the key changes the wording only; the three runs stay in the queue and are still
	// counted.
	FTeskuRunQueue::Get().Hold(FTeskuGenerateService::BusyKey());
	EXPECT_EQ(S(Page->QueueText()), "3 Create(s) waiting, held because a run was cancelled. Resume or remove them in the Jobs tab.");

	const std::string TipStart = "While a Create is running, add another: it keeps this image and these options and starts when the one before it finishes (create_3d_asset queue=true). About ";
	// No price has been set in this test yet, so the tip shows "?" in place of a number.
	EXPECT_EQ(S(Page->QueueButtonTip()), TipStart + "? credits when it runs.");
	SetPrices(TOptional<double>(), 1200.0);
	EXPECT_EQ(S(Page->QueueButtonTip()), TipStart + "1,200 credits when it runs.");
	// The queue is shared and outlives the page, so the three runs and the hold are dropped here.
	FTeskuRunQueue::Get().Reset();
}

TEST_F(FCreateTextsTest, TheStatusLineSaysWhatHappensNext)
{
	Open();
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	UseCandidates("an oak barrel", {"an oak barrel"}, 0);
	// The missing save target takes precedence over everything that is ready, the held image
	// included.
	EXPECT_EQ(S(Page->CreateStatusText()), "Choose a project under Save to (or make a new one) to start.") << "even with an image";
	SaveToDefault(true);
	EXPECT_EQ(S(Page->CreateStatusText()), "Ready: Create 3D asset turns the image into a sim-ready asset.");
	// The held image now belongs to another prompt, so the ready line changes from using it to
	// making a new one.
	Generate.SetPrompt(TEXT("a brass lamp"), false);
	EXPECT_EQ(S(Page->CreateStatusText()), "Ready: Make image, then 3D makes an image of the prompt, then a sim-ready asset from it.");
	EXPECT_EQ(Page->CreateStatusColor(), FSlateColor::UseSubduedForeground());

	// A message on the page replaces the ready line. The error flag affects its colour, not its
	// text.
	Page->Message = TEXT("Something went wrong.");
	Page->bMessageIsError = true;
	EXPECT_EQ(S(Page->CreateStatusText()), "Something went wrong.");
	EXPECT_EQ(Page->CreateStatusColor(), Named(TEXT("Tesku.Colors.Danger")));
	Page->bMessageIsError = false;
	EXPECT_EQ(Page->CreateStatusColor(), FSlateColor::UseSubduedForeground());

	EXPECT_EQ(Page->ImageStatusVisibility(), EVisibility::Collapsed);
	const TSharedRef<FTeskuJob> Images = HoldKey(FTeskuGenerateService::ImageBusyKey(), TEXT("generate_image"));
	const TSharedRef<FTeskuJob> Create = HoldKey(FTeskuGenerateService::BusyKey(), TEXT("create_3d_asset"));
	// The two jobs use different keys and can run side by side. Both must have started before the
	// colours are read, because a job takes its key asynchronously.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Generate]() { return Generate.IsImageRunning() && Generate.IsCreateRunning(); }, 30.0));
	EXPECT_EQ(Page->ImageStatusColor(), Named(TEXT("Tesku.Colors.Accent")));
	// Message is still set from above, but a running Create turns the line from subdued to accent.
	EXPECT_EQ(Page->CreateStatusColor(), Named(TEXT("Tesku.Colors.Accent")));
	EXPECT_EQ(Page->CancelVisibility(), EVisibility::Visible);
	FTeskuJobManager::Get().Cancel(Images->Id);
	FTeskuJobManager::Get().Cancel(Create->Id);
	DrainJobs();
	EXPECT_EQ(Page->CancelVisibility(), EVisibility::Collapsed);
}

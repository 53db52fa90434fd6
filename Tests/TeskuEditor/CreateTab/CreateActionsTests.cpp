// What each of the Create page's controls sends, as the registry sees it: the command and its
// exact parameters, the replace question before an image is replaced, the checks that refuse
// before anything is sent, and what the message line, the notifications and the log show after.
#include "CreateTab/CreateTabTest.h"

#include <functional>
#include "DesktopPlatformTesting.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Misc/Paths.h"
#include "Services/TeskuMintWatch.h"
#include "Testing/LogCapture.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SEditableTextBox.h"

namespace
{
	// Presses the Create page's controls and compares the recorded commands with exact JSON text.
	// The tests put the services and the stored user state in place, then call Record and Open.
	// From there they press controls by id, or call the page's handlers directly with an entry of
	// their own making. Recorded commands land in Sent without being carried out, so the state
	// under the page stays as the setup left it. The confirm hook, the picker override and the
	// scripted desktop dialogs stand in for a person's answers, and they have to be set before the
	// press that needs them.
	class FCreateActionsTest : public FCreateTabTest
	{
	public:
		// The scripted dialogs are static state that outlives the fixture. The upload test leaves
		// the desktop switched off, so without this reset later tests would start without one.
		void TearDown() override
		{
			FDesktopPlatformTesting::Reset();
			FCreateTabTest::TearDown();
		}

		// Fills both places a prompt lives in: the box keeps the text as typed, spaces included,
		// while the service gets it trimmed. "  ab  " is six characters in the box and two in the
		// service.
		void SetPromptBox(const TCHAR* Text)
		{
			Page->PromptBox->SetText(FText::FromString(Text));
			FTeskuGenerateService::Get().SetPrompt(FString(Text).TrimStartAndEnd(), false);
		}

		void ListProjects()
		{
			// The listing has to really run against the fake studio, so recording is switched off
			// first; callers start it again afterwards.
			StopRecording();
			ASSERT_TRUE(Run(TEXT("list_studio_projects")).Ok());
			// Waits for the result before draining, because a drain cancels jobs that still run. A
			// failed ASSERT leaves this helper only; the calling test goes on.
			ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuGenerateService::Get().AreProjectsLoaded(); }, 30.0));
			DrainJobs();
		}

		// Hands back the page's own pointer, since a combo finds its items by pointer and not by
		// value. A miss records a failure and returns null, which Choose turns into false.
		STeskuCreate::FOptionPtr Entry(const TArray<STeskuCreate::FOptionPtr>& Options, const TCHAR* Value) const
		{
			for (const STeskuCreate::FOptionPtr& Option : Options)
			{
				if (Option->Value == Value) { return Option; }
			}
			ADD_FAILURE() << "no entry " << Utf8(Value);
			return nullptr;
		}

		// Goes through the combo itself instead of its handler. Both pointers are checked first
		// because ToSharedRef asserts on null.
		static bool Choose(const TSharedPtr<STeskuCreate::FOptionCombo>& Combo, const STeskuCreate::FOptionPtr& Option)
		{
			return Combo.IsValid() && Option.IsValid() && FSlateControlTesting::ChooseComboItem(Combo.ToSharedRef(), Option);
		}

		// Makes an entry that is not in the page's lists, for values the combo could not offer,
		// such as an id in other letters or a count of 9. It suits direct handler calls only.
		static STeskuCreate::FOptionPtr Made(const TCHAR* Value) { return MakeShared<STeskuCreate::FOption>(STeskuCreate::FOption{Value, Value}); }
	};
}

TEST_F(FCreateActionsTest, EachControlSendsItsCommandWithExactlyItsParameters)
{
	SaveToDefault(true);
	// The first image is held, so generating and uploading count as replacing it. The second
	// candidate has a different prompt and serves as the tile to press.
	UseCandidates("an oak barrel", {"an oak barrel", "a brass lamp"}, 0);
	FTeskuMintWatch Watch;
	Watch.PbrAssetId = TEXT("asset-early");
	Watch.Name = TEXT("Oak barrel");
	FTeskuMintWatcher::Get().Add(Watch);
	Record();
	Open();
	// Answers the replace question with OK. Without a hook an unattended run takes Cancel, and the
	// generate and upload cases would send nothing.
	TeskuUi::ConfirmHook = [](const FText&, const FText& Question, EAppMsgType::Type) { return EAppReturnType::Ok; };
	const FString Picked = Project.Path() + TEXT("/Files/picked.png");
	STeskuCreate::ImagePickerOverride = [Picked]() { return Picked; };

	struct FCase
	{
		const char* What;
		// Returns whether the control could be pressed; cases that call a handler directly return
		// true.
		std::function<bool(FCreateActionsTest&)> Press;
		// The expected lines, each a command name followed by its parameters; an empty list means
		// the press must send nothing.
		std::vector<std::string> Sent;
	};
	const std::string PickedJson = Utf8(Picked);
	// The cases share one page and run in order. Because commands are only recorded, clear_image
	// does not drop the held image and the next case still finds the second tile. For the same
	// reason choose_image leaves "an oak barrel" held, so " a brass lamp " is a different prompt
	// and goes out trimmed with from_prompt, while the empty box sends no parameters. The polygon
	// count is sent even when it is already in force, unlike the model and the save target.
	const FCase Cases[] = {
		{"refresh projects", [](FCreateActionsTest& T) { return T.Click(TEXT("Create.RefreshProjects")); }, {"list_studio_projects {}"}},
		{"generate with an image held, after OK", [](FCreateActionsTest& T) { T.SetPromptBox(TEXT("  abc ")); T.Page->ImageCount = 3; return T.Click(TEXT("Create.GenerateImage")); },
			{R"(generate_image {"prompt":"abc","count":3,"replace":true})"}},
		{"upload from the test hook", [](FCreateActionsTest& T) { return T.Click(TEXT("Create.UploadImage")); },
			{"upload_image {\"filepath\":\"" + PickedJson + "\",\"replace\":true}"}},
		{"don't use image", [](FCreateActionsTest& T) { return T.Click(TEXT("Create.ClearImage")); }, {"clear_image {}"}},
		{"the second candidate", [](FCreateActionsTest& T) { return T.Click(TEXT("Create.Candidate.1")); }, {R"(choose_image {"index":1})"}},
		{"another model", [](FCreateActionsTest& T) { return Choose(T.Page->ModelCombo, T.Entry(T.Page->ModelOptions, TEXT("meshy_6"))); },
			{R"(set_settings {"values":{"generate_model":"meshy_6"}})"}},
		{"the model in force, in other letters", [](FCreateActionsTest& T) { T.Page->OnModelSelected(Made(TEXT("HUNYUAN_3D_3_1")), ESelectInfo::OnMouseClick); return true; }, {}},
		{"the polygon count in force", [](FCreateActionsTest& T) { return Choose(T.Page->PolygonCombo, T.Entry(T.Page->PolygonOptions, TEXT("500000"))); },
			{R"(set_settings {"values":{"generate_polygon_count":500000}})"}},
		{"a texture", [](FCreateActionsTest& T) { T.Page->OnTextureSelected(Made(TEXT("8k")), ESelectInfo::OnMouseClick); return true; },
			{R"(set_settings {"values":{"generate_texture":"8k"}})"}},
		{"wait for the finished asset", [](FCreateActionsTest& T) { return T.Click(TEXT("Create.WaitForMint")); },
			{R"(set_settings {"values":{"generate_wait_for_mint":true}})"}},
		{"create from this prompt's image, an empty box", [](FCreateActionsTest& T) { T.SetPromptBox(TEXT("")); return T.Click(TEXT("Create.Create3dAsset")); },
			{"create_3d_asset {}"}},
		{"create from another prompt", [](FCreateActionsTest& T) { T.SetPromptBox(TEXT(" a brass lamp ")); return T.Click(TEXT("Create.Create3dAsset")); },
			{R"(create_3d_asset {"from_prompt":true,"prompt":"a brass lamp"})"}},
		{"check now", [](FCreateActionsTest& T) { return T.Click(TEXT("Create.CheckMint")); }, {"check_mint_watch {}"}},
		{"the default while it is in force", [](FCreateActionsTest& T) { T.Page->OnSaveToSelected(T.Entry(T.Page->ProjectOptions, TEXT("default")), ESelectInfo::OnMouseClick); return true; }, {}},
	};
	for (const FCase& Case : Cases)
	{
		Sent.clear();
		// Arranges the page again, so the next press finds the controls as the previous case left
		// them.
		Layout();
		// EXPECT lets the remaining cases run after a failed press, and Refusal is printed to help
		// explain it.
		EXPECT_TRUE(Case.Press(*this)) << Case.What << ": " << Refusal;
		EXPECT_EQ(SentText(), Case.Sent) << Case.What;
	}
	EXPECT_TRUE(Notified.empty());
}

TEST_F(FCreateActionsTest, SaveToSendsOnlyAChoiceNotInForce)
{
	Studio.AddProject("Props", 1.0, "root", "proj-props");
	ListProjects();
	UTeskuProjectUserState::Get()->bSaveToDefault = false;
	// Stored in capitals while the listed id is in small letters, so the comparison has to ignore
	// case to see that this target is already in force.
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("PROJ-PROPS");
	Record();
	Open();
	Page->OnSaveToSelected(Entry(Page->ProjectOptions, TEXT("proj-props")), ESelectInfo::OnMouseClick);
	EXPECT_TRUE(Sent.empty()) << "the target in force, in other letters";
	ASSERT_TRUE(Choose(Page->ProjectCombo, Entry(Page->ProjectOptions, TEXT("default"))));
	EXPECT_EQ(SentText(), (std::vector<std::string>{R"(set_save_project {"project_id":"default"})"}));
	Sent.clear();
	// A combo can report a null entry when its selection is cleared, so the handler must accept
	// one.
	Page->OnSaveToSelected(nullptr, ESelectInfo::OnMouseClick);
	// Imitates a refill in progress. The recorded set_save_project changed nothing, so "default"
	// is still not in force and would be sent if this flag did not hold it back; 40000 likewise
	// differs from the count in force.
	Page->bSyncingOptions = true;
	Page->OnSaveToSelected(Entry(Page->ProjectOptions, TEXT("default")), ESelectInfo::Direct);
	Page->OnPolygonsSelected(Made(TEXT("40000")), ESelectInfo::Direct);
	Page->bSyncingOptions = false;
	EXPECT_TRUE(Sent.empty()) << "an empty entry, or a refill, sends nothing";
}

TEST_F(FCreateActionsTest, TheCountIsKeptWithinOneToFour)
{
	Record();
	Open();
	struct FCase
	{
		const TCHAR* Value;
		int32 Count;
	};
	// Values outside the range move to the nearest end: 9 becomes 4, while 0 and -3 become 1. Text
	// that is no number ends at 1 as well.
	const FCase Cases[] = {{TEXT("1"), 1}, {TEXT("2"), 2}, {TEXT("3"), 3}, {TEXT("4"), 4}, {TEXT("9"), 4}, {TEXT("0"), 1}, {TEXT("x"), 1}, {TEXT("-3"), 1}};
	for (const FCase& Case : Cases)
	{
		Page->bSyncingOptions = true; // the count has no refill guard
		Page->OnCountSelected(Made(Case.Value), ESelectInfo::OnMouseClick);
		Page->bSyncingOptions = false;
		EXPECT_EQ(Page->ImageCount, Case.Count) << Utf8(Case.Value);
	}
	// Index 2 is the third entry, "3 images". The loop ended on 1, so reading 3 afterwards proves
	// that this choice took effect.
	ASSERT_TRUE(Choose(Page->CountCombo, Page->CountOptions[2]));
	EXPECT_EQ(Page->ImageCount, 3);
	EXPECT_EQ(Utf8(Page->CountText().ToString()), "3 images");
	// Choosing a count only changes the page; the number travels later, inside generate_image.
	EXPECT_TRUE(Sent.empty());
}

TEST_F(FCreateActionsTest, RefusalsSetTheMessageAndSendShowAndLogNothing)
{
	Record();
	Open();
	FLogCapture Log;
	struct FCase
	{
		const char* What;
		std::function<bool(FCreateActionsTest&)> Press;
		const char* Message;
	};
	// The two-letter prompts are padded with spaces, which shows that the length is counted after
	// trimming. The first case also sets the save target, which stays set for the cases after it
	// and for the accepted prompt at the end.
	const FCase Cases[] = {
		{"a prompt of two letters", [](FCreateActionsTest& T) { SaveToDefault(true); T.SetPromptBox(TEXT("  ab  ")); return T.Click(TEXT("Create.GenerateImage")); },
			"Enter a prompt of at least 3 characters."},
		{"create without an image, two letters", [](FCreateActionsTest& T) { T.SetPromptBox(TEXT("  ab  ")); T.Page->OnCreateClicked(); return true; },
			"Enter a prompt of at least 3 characters, or open Image reference to use an image."},
		{"a project name of spaces", [](FCreateActionsTest& T)
			{
				T.Click(TEXT("Create.NewProject"));
				// Brings the name row that was just opened into the layout before its button is
				// clicked.
				T.Layout();
				T.Page->NewProjectNameBox->SetText(FText::FromString(TEXT("   ")));
				return T.Click(TEXT("Create.CreateProject"));
			},
			"Enter a name for the project."},
	};
	for (const FCase& Case : Cases)
	{
		// Cleared before each case, so a message left by the previous refusal cannot pass for this
		// one.
		Page->Message.Reset();
		Page->bMessageIsError = false;
		EXPECT_TRUE(Case.Press(*this)) << Case.What << ": " << Refusal;
		EXPECT_EQ(Utf8(Page->Message), Case.Message) << Case.What;
		EXPECT_TRUE(Page->bMessageIsError) << Case.What;
	}
	EXPECT_TRUE(Sent.empty());
	EXPECT_TRUE(Notified.empty());
	// All three messages begin with these words, so one search covers them.
	EXPECT_FALSE(Log.Contains(TEXT("Enter a")));
	EXPECT_TRUE(IsShown(TEXT("Create.NewProjectName"))) << "the refused row stays open";

	// Three letters go through.
	SetPromptBox(TEXT("abc"));
	ASSERT_TRUE(Click(TEXT("Create.GenerateImage")));
	// No image is held and no count was chosen, so there is no replace field and the count is the
	// starting 1.
	EXPECT_EQ(SentText(), (std::vector<std::string>{R"(generate_image {"prompt":"abc","count":1})"}));
}

TEST_F(FCreateActionsTest, TheReplaceQuestionCancelledSendsNothing)
{
	SaveToDefault(true);
	UseCandidates("an oak barrel", {"an oak barrel"}, 0);
	Record();
	Open();
	// A marker text: a cancelled question must leave the message line as it was.
	Page->Message = TEXT("kept");
	// Gives the upload a file to send, so an empty Sent comes from the cancelled question and not
	// from a missing choice.
	STeskuCreate::ImagePickerOverride = [this]() { return Project.Path() + TEXT("/Files/picked.png"); };
	// Unattended, nobody answers: the safe answer is Cancel.
	ASSERT_TRUE(Click(TEXT("Create.GenerateImage")));
	// Checks the wording and the buttons as well as answering, and it serves both the generate and
	// the upload press.
	TeskuUi::ConfirmHook = [](const FText&, const FText& Question, EAppMsgType::Type Buttons)
	{
		EXPECT_EQ(Utf8(Question.ToString()), "This replaces the image you already have.");
		EXPECT_EQ(Buttons, EAppMsgType::OkCancel);
		return EAppReturnType::Cancel;
	};
	ASSERT_TRUE(Click(TEXT("Create.GenerateImage")));
	ASSERT_TRUE(Click(TEXT("Create.UploadImage")));
	EXPECT_TRUE(Sent.empty());
	EXPECT_EQ(Utf8(Page->Message), "kept");
}

TEST_F(FCreateActionsTest, UploadTakesTheDialogsFileOrNothingWithoutADesktop)
{
	SaveToDefault(true);
	Record();
	Open();
	const FString Chosen = Project.Path() + TEXT("/Files/chair.webp");
	// One scripted answer serves one dialog. The second click below finds none left, which counts
	// as a cancelled dialog.
	FDesktopPlatformTesting::ScriptAnswer({Chosen});
	ASSERT_TRUE(Click(TEXT("Create.UploadImage")));
	// With no image held there is nothing to replace, so no question is asked and the replace
	// field is absent.
	EXPECT_EQ(SentText(), (std::vector<std::string>{"upload_image {\"filepath\":\"" + Utf8(Chosen) + "\"}"}));
	const TArray<FDesktopDialogRequest> Asked = FDesktopPlatformTesting::GetRequests();
	ASSERT_EQ(Asked.Num(), 1);
	EXPECT_EQ(Utf8(Asked[0].Title), "Choose an image of one object");
	EXPECT_EQ(Utf8(Asked[0].FileTypes), "Images (*.png;*.jpg;*.jpeg;*.webp)|*.png;*.jpg;*.jpeg;*.webp");
	// Zero flags mean that several files cannot be selected at once.
	EXPECT_EQ(Asked[0].Flags, 0u);

	Sent.clear();
	ASSERT_TRUE(Click(TEXT("Create.UploadImage")));
	EXPECT_TRUE(Sent.empty()) << "a cancelled dialog";
	FDesktopPlatformTesting::SetAvailable(false);
	// An answer is waiting again, so only the missing desktop can explain that nothing is sent.
	FDesktopPlatformTesting::ScriptAnswer({Chosen});
	ASSERT_TRUE(Click(TEXT("Create.UploadImage")));
	EXPECT_TRUE(Sent.empty()) << "no desktop";

	// A relative path is sent made absolute.
	Page->UploadFile(TEXT("Files/near.png"));
	EXPECT_EQ(SentText(), (std::vector<std::string>{"upload_image {\"filepath\":\"" + Utf8(FPaths::ConvertRelativePathToFull(TEXT("Files/near.png"))) + "\"}"}));
}

TEST_F(FCreateActionsTest, ADroppedImageUploadsOnlyWhenIdleWithATarget)
{
	Record();
	Open();
	// The capital extension shows that the file type check ignores case.
	const FString Png = Project.Path() + TEXT("/Files/drop.PNG");
	EXPECT_FALSE(FSlateTesting::DropExternalFiles(Page.ToSharedRef(), {Project.Path() + TEXT("/notes.txt")})) << "a text file is not taken";
	// No save target is set yet. The page still takes the drop, so the return value is true, and
	// it explains the refusal in the message line.
	EXPECT_TRUE(FSlateTesting::DropExternalFiles(Page.ToSharedRef(), {Png}));
	EXPECT_EQ(Utf8(Page->Message), Utf8(FTeskuGenerateService::NoProjectMessage()));
	EXPECT_TRUE(Page->bMessageIsError);

	SaveToDefault(true);
	const TSharedRef<FTeskuJob> Images = HoldKey(FTeskuGenerateService::ImageBusyKey());
	// The page refuses on the service's view of the run, so the test waits until the service sees
	// the job.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuGenerateService::Get().IsImageRunning(); }, 30.0));
	EXPECT_TRUE(FSlateTesting::DropExternalFiles(Page.ToSharedRef(), {Png}));
	EXPECT_EQ(Utf8(Page->Message), "Wait for the current run to finish, then drop the image again.");
	EXPECT_TRUE(Sent.empty());
	FTeskuJobManager::Get().Cancel(Images->Id);
	// Ends the held run completely, so the next drop meets an idle page.
	DrainJobs();

	// The text file comes first in the list, so the page has to look past it to find the image.
	EXPECT_TRUE(FSlateTesting::DropExternalFiles(Page.ToSharedRef(), {Project.Path() + TEXT("/a.txt"), Png}));
	EXPECT_EQ(SentText(), (std::vector<std::string>{"upload_image {\"filepath\":\"" + Utf8(Png) + "\"}"}));
	EXPECT_TRUE(Notified.empty());
}

TEST_F(FCreateActionsTest, CancelStopsEveryCreateAndImageJobOldestFirst)
{
	SaveToDefault(true);
	const TSharedRef<FTeskuJob> Create = HoldKey(FTeskuGenerateService::BusyKey());
	// A job under an unrelated key, started between the other two; the Cancel button must leave it
	// alone.
	const TSharedRef<FTeskuJob> Other = HoldKey(FName(TEXT("library")));
	const TSharedRef<FTeskuJob> Image = HoldKey(FTeskuGenerateService::ImageBusyKey());
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuGenerateService::Get().IsImageRunning() && FTeskuGenerateService::Get().IsCreateRunning(); }, 30.0));
	Record();
	Open();
	ASSERT_TRUE(Click(TEXT("Create.Cancel"))) << Refusal;
	EXPECT_EQ(SentText(), (std::vector<std::string>{"cancel_job {\"job_id\":\"" + Utf8(Create->Id) + "\"}", "cancel_job {\"job_id\":\"" + Utf8(Image->Id) + "\"}"}));
	// The cancel_job commands were only recorded and all three jobs still run, so they are now
	// cancelled through the manager itself.
	StopRecording();
	for (const TSharedRef<FTeskuJob>& Job : {Create, Other, Image}) { FTeskuJobManager::Get().Cancel(Job->Id); }
	DrainJobs();
	Layout();
	EXPECT_FALSE(IsShown(TEXT("Create.Cancel")));
}

TEST_F(FCreateActionsTest, NewProjectOpensFocusedAndClosesEmptyOnlyOnSuccess)
{
	// Answers every command with this failure until Record is called again.
	Record([](const std::string& Name) { return Failing(TEXT("You already have a project called \"Props\". Pick it from the list instead.")); });
	Open();
	ASSERT_TRUE(Click(TEXT("Create.NewProject")));
	Layout();
	EXPECT_TRUE(IsShown(TEXT("Create.NewProjectName")));
	// The stand-in's text box hands no keyboard focus to its text, so where the focus went is not seen here.
	Page->NewProjectNameBox->SetText(FText::FromString(TEXT("  Props ")));
	ASSERT_TRUE(Click(TEXT("Create.CreateProject")));
	// The name is sent trimmed, while the box keeps its spaces after the failure so that the user
	// can correct it.
	EXPECT_EQ(SentText(), (std::vector<std::string>{R"(create_studio_project {"name":"Props"})"}));
	EXPECT_TRUE(Page->bShowNewProject) << "a failure keeps the row";
	EXPECT_EQ(Utf8(Page->NewProjectNameBox->GetText().ToString()), "  Props ");
	EXPECT_EQ(Notified, (std::vector<std::string>{"You already have a project called \"Props\". Pick it from the list instead."}));

	// Replaces the failing answers, so the same press now succeeds. The row closes, the box
	// empties and the earlier error leaves the message line.
	Record();
	ASSERT_TRUE(Click(TEXT("Create.CreateProject")));
	EXPECT_FALSE(Page->bShowNewProject);
	EXPECT_TRUE(Page->NewProjectNameBox->GetText().IsEmpty());
	EXPECT_TRUE(Page->Message.IsEmpty());
	EXPECT_FALSE(Page->bMessageIsError);
}

TEST_F(FCreateActionsTest, TheRunnerShowsAnswersAndErrorsAsTheCommandsGiveThem)
{
	SaveToDefault(true);
	UseCandidates("an oak barrel", {"an oak barrel", "an oak barrel", "an oak barrel", "an oak barrel"}, 1);
	Open();
	// Nothing is recorded in this test, so the real commands run. Control ids count from 0 and the
	// message from 1, hence "image 1 of 4".
	ASSERT_TRUE(Click(TEXT("Create.Candidate.0")));
	EXPECT_EQ(Utf8(Page->Message), "Using image 1 of 4.");
	EXPECT_FALSE(Page->bMessageIsError);

	FLogCapture Log;
	Page->SetSetting(TEXT("x"), MakeShared<FJsonValueBoolean>(true));
	EXPECT_EQ(Utf8(Page->Message), "Unknown setting: x");
	EXPECT_TRUE(Page->bMessageIsError);
	// An error reaches three places: the message line, a notification, and the log, where the
	// command's name goes in front.
	EXPECT_EQ(Notified, (std::vector<std::string>{"Unknown setting: x"}));
	EXPECT_TRUE(Log.Contains(TEXT("set_settings: Unknown setting: x")));

	Page->SetSetting(TEXT("generate_wait_for_mint"), MakeShared<FJsonValueBoolean>(true));
	EXPECT_TRUE(Page->Message.IsEmpty()) << "a valid setting clears the error";
	EXPECT_FALSE(Page->bMessageIsError);
	EXPECT_TRUE(FTeskuGenerateService::Get().GetState().bWaitForMint);
	// Still the one from the error above: a success adds no notification.
	EXPECT_EQ(Notified.size(), 1u);
}

// The Library tab's search by meaning: what a find sends, the image menu and its sources, how a
// new result becomes tiles with the Match and Everywhere filters, the status texts, the way back,
// and a failed find against the fake service.
#include "LibraryTabTest.h"

#include "DesktopPlatformTesting.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Misc/FileHelper.h"
#include "Commands/TeskuEditorControl.h"

namespace
{
	// Fixture for finds in the tab. The commands the tab issues are gathered in Sent, and a test
	// scripts their outcome through Answers and Refusals. Since a recorded find produces no
	// result, tests store one in the library service by hand and look at how the tab reacts.
	class FLibraryFindTest : public FLibraryTabTest
	{
	protected:
		void SetUp() override
		{
			FLibraryTabTest::SetUp();
			FTeskuEditorControl::Register();
		}

		void TearDown() override
		{
			// The time offset is shared by the whole process, so it is cleared here even if the
			// test that set it stopped halfway.
			UE::Testing::SetLocalTimeOffset({});
			FLibraryTabTest::TearDown();
		}

		/** A find row of the service's shape. */
		static TSharedPtr<FJsonObject> Row(const TCHAR* Id, double Strength, const char* Extra = "")
		{
			// The JSON is put together without escaping, so the id and the extra text must not
			// need any. Extra holds ready-made members without a leading comma, which is added
			// only when there is something to add.
			return Json("{\"pbr_asset_id\": \"" + Utf8(Id) + "\", \"name\": \"" + Utf8(Id) + " name\", \"match_strength\": " + std::to_string(Strength)
				+ (Extra[0] ? std::string(", ") + Extra : std::string()) + "}");
		}

		std::string Status() const { return Utf8(Tab->StatusText().ToString()); }

		void TypeWords(const TCHAR* Words)
		{
			// Setting the text stands for typing only. It does not commit, so no search starts
			// until Enter or the button.
			StaticCastSharedRef<SSearchBox>(Control(TEXT("Library.Search")).ToSharedRef())->SetText(FText::FromString(Words));
		}

		/** Chooses the file through the dialog, as a person would. */
		void ChooseFile(const FString& Path)
		{
			// The flag is global, so it is lowered just for this call and raised again at once.
			// The dialog's answer has to be scripted before the call, and an empty path scripts a
			// cancelled dialog.
			GIsAutomationTesting = false;
			FDesktopPlatformTesting::ScriptAnswer(Path.IsEmpty() ? TArray<FString>() : TArray<FString>{Path});
			Tab->ChooseFindImageFile();
			GIsAutomationTesting = true;
		}

		FString Picture(const TCHAR* Name) const
		{
			const FString Path = Project.Path() / Name;
			// The content does not matter because finds are recorded and not run. Only the path is
			// compared.
			FFileHelper::SaveStringToFile(TEXT("not really a picture"), *Path);
			return Path;
		}

		static std::string EntriesOf(const FMenuBuilder& Menu)
		{
			FString Out;
			for (const FMenuBuilder::FEntry& Entry : Menu.GetEntries())
			{
				// Takes the actions alone, so headings and separators do not show up in the
				// expected texts.
				if (Entry.Kind == FMenuBuilder::FEntry::EKind::Action) { Out += (Out.IsEmpty() ? TEXT("") : TEXT(" | ")) + Entry.Label.Get().ToString(); }
			}
			return Utf8(Out);
		}
	};
}

TEST_F(FLibraryFindTest, AFindSendsTheWordsTheImageOrBothAndNothingWithoutEither)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"))})});
	OpenNow("p1");
	Build();
	const FString Image = Picture(TEXT("chair.png"));
	const std::string ImageJson = "\"image_path\":\"" + Utf8(Image) + "\"";

	struct FCase
	{
		const char* What;
		const TCHAR* Words;
		bool bImage;
		std::string Expected;
	};
	// Words are trimmed, so three spaces count as no words and the query is left out altogether.
	// With neither words nor image the button is disabled, and clicking it sends nothing.
	const FCase Cases[] = {
		{"words alone, trimmed", TEXT("  oak chair "), false, R"(find_in_library {"query":"oak chair","limit":20})"},
		{"the image alone", TEXT("   "), true, "find_in_library {" + ImageJson + ",\"limit\":20}"},
		{"both", TEXT("oak"), true, "find_in_library {\"query\":\"oak\"," + ImageJson + ",\"limit\":20}"},
		{"neither", TEXT(""), false, ""},
	};
	for (const FCase& Case : Cases)
	{
		// The image outlives a search, so without this the one from the case before would slip
		// into the next.
		Tab->ClearFindImage();
		TypeWords(Case.Words);
		if (Case.bImage) { ChooseFile(Image); }
		// Cleared only after the file is chosen, because choosing an image already starts a find.
		// What remains is what the click sends.
		Sent.Reset();
		Frame();
		EXPECT_EQ(Control(TEXT("Library.Find"))->IsEnabled(), !Case.Expected.empty()) << Case.What;
		FSlateTesting::Click(Control(TEXT("Library.Find")).ToSharedRef());
		EXPECT_EQ(SentText(), Case.Expected) << Case.What;
	}

	// Enter searches; an empty Enter or leaving the box does not, even with an image set.
	TypeWords(TEXT(""));
	ChooseFile(Image);
	Sent.Reset();
	ASSERT_TRUE(FSlateTesting::Commit(Control(TEXT("Library.Search")).ToSharedRef()));
	// Leaving the box commits its text too, with this commit type. It must not search, although
	// there are words and an image is set.
	Tab->OnSearchCommitted(FText::FromString(TEXT("oak")), ETextCommit::OnUserMovedFocus);
	EXPECT_EQ(SentText(), "");
	TypeWords(TEXT("lamp"));
	ASSERT_TRUE(FSlateTesting::Commit(Control(TEXT("Library.Search")).ToSharedRef()));
	// The image chosen above is still set, so Enter with words sends both.
	EXPECT_EQ(SentText(), "find_in_library {\"query\":\"lamp\"," + ImageJson + ",\"limit\":20}");

	// One search at a time.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::FindBusyKey(), TEXT("Searching."));
	// Another job holding the find key is enough to disable the button, whatever is typed.
	EXPECT_FALSE(Control(TEXT("Library.Find"))->IsEnabled());
	FTeskuJobManager::Get().Cancel(Holder->Id);
	// Waits until the cancelled job has let go completely, so that the find below is refused by
	// the scripted refusal and not by a busy key.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Holder]() { return Holder->bFinalized.load(); }, 30.0));

	// A refused find says why and changes nothing on screen.
	Refusals.Add(TEXT("find_in_library"), TEXT("The image is larger than 5 MB."));
	Sent.Reset();
	Notes.Reset();
	Tab->Find(TEXT("lamp"), FString());
	EXPECT_EQ(Status(), "The image is larger than 5 MB.");
	EXPECT_EQ(Utf8(FString::Join(Notes, TEXT("\n"))), "2 The image is larger than 5 MB.");
	EXPECT_FALSE(Tab->IsShowingFind());
}

TEST_F(FLibraryFindTest, TheImageMenuChoosesAFileTheViewportOrNone)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"))})});
	OpenNow("p1");
	Build();
	{
		FMenuBuilder Menu(true, nullptr);
		Tab->FillFindImageMenu(Menu);
		// "No image" is offered only while there is an image to remove, as the second listing
		// shows.
		EXPECT_EQ(EntriesOf(Menu), "Choose an image file... | Use the viewport");
	}

	// A file: its name with its extension, and a find with the words of the moment.
	TypeWords(TEXT("oak"));
	const FString Image = Picture(TEXT("old chair.webp"));
	ChooseFile(Image);
	EXPECT_EQ(Utf8(Tab->FindImageText().ToString()), "old chair.webp");
	EXPECT_EQ(SentText(), "find_in_library {\"query\":\"oak\",\"image_path\":\"" + Utf8(Image) + "\",\"limit\":20}");
	EXPECT_TRUE(Shows(Control(TEXT("Library.FindImageClear"))));
	{
		FMenuBuilder Menu(true, nullptr);
		Tab->FillFindImageMenu(Menu);
		EXPECT_EQ(EntriesOf(Menu), "Choose an image file... | Use the viewport | No image");
	}
	// A cancelled dialog changes nothing.
	Sent.Reset();
	ChooseFile(FString());
	EXPECT_EQ(Utf8(Tab->GetFindImagePath()), Utf8(Image));
	EXPECT_EQ(SentText(), "");

	// The viewport: its capture, named by the local time.
	const FDateTime Now = FDateTime::UtcNow();
	// Makes the local time 14:05:30 today whatever the real time is: at 10:00:00 UTC the offset is
	// 14730 seconds. The half minute leaves room before the label would turn to 14:06.
	UE::Testing::SetLocalTimeOffset((FDateTime(Now.GetYear(), Now.GetMonth(), Now.GetDay(), 14, 5, 30) - Now).GetTotalSeconds());
	Answers.Add(TEXT("viewport_screenshot"), Json(R"({"file_path": "/renders/tesku_find_image.png"})"));
	TypeWords(TEXT(""));
	Tab->FindByViewport();
	// The order counts: the capture comes first, and the find uses the path from its answer. The
	// empty box leaves the query out.
	EXPECT_EQ(SentText(), "viewport_screenshot {\"name\":\"tesku_find_image\",\"max_px\":1024}\n"
		"find_in_library {\"image_path\":\"/renders/tesku_find_image.png\",\"limit\":20}");
	EXPECT_EQ(Utf8(Tab->FindImageText().ToString()), "The viewport at 14:05");

	// Both ways a capture fails keep the image and say so.
	struct FFailure
	{
		const char* What;
		TFunction<void()> Arrange;
		const char* Message;
	};
	const FFailure Failures[] = {
		{"no file in the answer", [this]() { Answers.Add(TEXT("viewport_screenshot"), Json("{}")); }, "The viewport could not be captured."},
		{"a refused capture", [this]()
			{
				// The empty answer set by the previous failure is removed, so that the refusal is
				// what the capture meets. The failures therefore depend on their order.
				Answers.Remove(TEXT("viewport_screenshot"));
				Refusals.Add(TEXT("viewport_screenshot"), TEXT("No level viewport is open."));
			}, "No level viewport is open."},
	};
	for (const FFailure& Failure : Failures)
	{
		Failure.Arrange();
		Sent.Reset();
		Notes.Reset();
		Tab->FindByViewport();
		EXPECT_EQ(Status(), Failure.Message) << Failure.What;
		EXPECT_EQ(Utf8(FString::Join(Notes, TEXT("\n"))), std::string("2 ") + Failure.Message) << Failure.What;
		EXPECT_EQ(Utf8(Tab->FindImageText().ToString()), "The viewport at 14:05") << Failure.What;
		// The capture command itself is still sent, so only finds are looked at here: a failed
		// capture must not search with the older image.
		EXPECT_EQ(SentOf(TEXT("find_in_library")), "") << Failure.What;
	}

	// No image: back to words alone, nothing sent.
	Sent.Reset();
	{
		FMenuBuilder Menu(true, nullptr);
		Tab->FillFindImageMenu(Menu);
		// Relies on "No image" being the last entry of the menu.
		Menu.GetEntries().Last().Action.Execute();
	}
	EXPECT_TRUE(Tab->GetFindImagePath().IsEmpty());
	EXPECT_TRUE(Tab->FindImageText().IsEmpty());
	EXPECT_EQ(SentText(), "");
}

TEST_F(FLibraryFindTest, ANewResultBecomesTilesFilteredByMatchKindAndPlace)
{
	FTeskuAssetModel Oak = Model(TEXT("a1"), TEXT("Oak chair"), TEXT("Seating"));
	UseCache({ProjectOf(TEXT("collection:c1"), TEXT("Picks"), {Oak}), ProjectOf(TEXT("p2"), TEXT("Other"), {Model(TEXT("b1"), TEXT("Stool"))})});
	// m1 is in no project of the cache, so this note is what lets the tab know it as a material.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("m1"), true}});
	OpenNow("collection:c1");
	Build();
	// A result stored before the tab was built is not shown.
	FTeskuLibraryServiceTesting::StoreFind({Row(TEXT("a1"), 0.9)}, TEXT("oak"), FString(), false);
	// Keeps the first tab alive while the second is built. It is released below so that later
	// results reach the new tab alone.
	TSharedPtr<STeskuLibrary> Old = Tab;
	Build();
	EXPECT_FALSE(Tab->IsShowingFind());
	Old.Reset();

	// Rows without an id are dropped and not counted; every other row is one tile in the service's order.
	FTeskuLibraryServiceTesting::StoreFind({Row(TEXT("b1"), 0.3, "\"verdict\": \"weak\", \"project_ids\": [\"p2\"]"), Json(R"({"name": "nameless"})"),
		Row(TEXT("m1"), 0.25, "\"text_score\": 0.5"), Row(TEXT("a1"), 0.2)}, TEXT("oak"), FString(), false);
	ASSERT_TRUE(Tab->IsShowingFind());
	EXPECT_EQ(Tab->GetHiddenCount(), 1);
	ASSERT_EQ(Tab->GetAllTiles().Num(), 3);
	const FTeskuLibraryTile& First = *Tab->GetAllTiles()[0];
	EXPECT_TRUE(First.bFindResult);
	EXPECT_EQ(Utf8(First.Name), "b1 name");
	EXPECT_EQ(Utf8(First.Verdict), "weak");
	// A score of -1 stands for a row that gave no text score, which keeps it apart from a real 0.
	EXPECT_EQ(First.TextScore, -1.0);
	EXPECT_EQ(Utf8(FString::Join(First.ProjectIds, TEXT(","))), "p2");
	EXPECT_TRUE(Tab->GetAllTiles()[1]->bMaterial);
	EXPECT_EQ(Tab->GetAllTiles()[2]->Category, TEXT("Seating")) << "known to the cache";
	EXPECT_TRUE(Tab->GetAllTiles()[2]->bMinted);

	// Nothing passes 0.5, so the slider opens fully; the collection still limits them.
	EXPECT_FLOAT_EQ(Tab->GetFindTolerance(), 1.0f);
	// Everywhere is not ticked and the open collection holds only a1, so the other two tiles are
	// counted but not shown.
	EXPECT_EQ(Names(), "a1 name");
	EXPECT_EQ(Status(), "1 of 3 results for \"oak\", best first");
	EXPECT_FALSE(Shows(Control(TEXT("Library.Sort"))));
	EXPECT_FALSE(Shows(Control(TEXT("Library.Chip"))));
	EXPECT_TRUE(Shows(Control(TEXT("Library.FindClear"))));

	struct FCase
	{
		const char* What;
		float Tolerance;
		bool bEverywhere;
		ETeskuLibraryKindFilter Kind;
		const char* Shown;
		const char* Status;
	};
	// Every case sets all three filters, so none inherits from the one before. At 0.25 a row needs
	// 0.75, more than the best 0.3, and the text then names whichever filters could be loosened.
	const FCase Cases[] = {
		{"everywhere, every score", 1.0f, true, ETeskuLibraryKindFilter::All, "b1 name m1 name a1 name", "3 of 3 results for \"oak\", best first"},
		{"models only", 1.0f, true, ETeskuLibraryKindFilter::Models, "b1 name a1 name", "2 of 3 results for \"oak\", best first"},
		{"at 0.25 only 0.75 and up", 0.25f, true, ETeskuLibraryKindFilter::All, "",
			"None of the 3 results for \"oak\" is this close. Move Match to the right to see them."},
		{"only in the collection, none close", 0.25f, false, ETeskuLibraryKindFilter::All, "",
			"None of the 3 results for \"oak\" is in Picks, or close enough. Tick Everywhere, or move Match to the right."},
	};
	for (const FCase& Case : Cases)
	{
		Tab->SetFindTolerance(Case.Tolerance);
		Tab->SetFindEverywhere(Case.bEverywhere);
		ASSERT_TRUE(Press(Case.Kind == ETeskuLibraryKindFilter::All ? TEXT("Library.Kind.All") : TEXT("Library.Kind.Models")));
		EXPECT_EQ(Names(), Case.Shown) << Case.What;
		EXPECT_EQ(Status(), Case.Status) << Case.What;
	}
	EXPECT_FLOAT_EQ(Tab->GetFindTolerance(), 0.25f) << "between results the user's position stays";

	// A whole-library result ticks Everywhere and sets the slider back; the subject names the image.
	FTeskuLibraryServiceTesting::StoreFind({Row(TEXT("b1"), 0.8), Row(TEXT("a1"), 0.6)}, FString(), TEXT("/pics/chair.png"), true);
	// The last argument marks a search of the whole library. Both strengths, 0.8 and 0.6, pass the
	// restored 0.5, and unticking Everywhere then leaves only a1, the one in the collection.
	EXPECT_TRUE(Tab->IsFindEverywhere());
	EXPECT_FLOAT_EQ(Tab->GetFindTolerance(), 0.5f);
	EXPECT_EQ(Status(), "2 of 2 results for the image, best first");
	Tab->SetFindEverywhere(false);
	EXPECT_EQ(Status(), "1 of 2 results for the image, best first");

	struct FSubject
	{
		const TCHAR* Query;
		const TCHAR* Image;
		const char* Status;
	};
	// An empty result with a subject still counts as showing a find. The second query looks like a
	// format pattern and must come out exactly as typed.
	for (const FSubject& Subject : {FSubject{TEXT("oak"), TEXT("/pics/chair.png"), "Nothing in your Tesku library matches \"oak\" and the image."},
			 FSubject{TEXT("50% {0}"), TEXT(""), "Nothing in your Tesku library matches \"50% {0}\"."}})
	{
		FTeskuLibraryServiceTesting::StoreFind({}, Subject.Query, Subject.Image, false);
		EXPECT_TRUE(Tab->IsShowingFind());
		EXPECT_EQ(Status(), Subject.Status);
	}
	// A clearing from anywhere goes back to the library.
	FTeskuLibraryServiceTesting::StoreFind({}, FString(), FString(), false);
	// Without rows, words and image, the stored find is a clearing. The name goes back from the
	// row's "a1 name" to the cache's "Oak chair".
	EXPECT_FALSE(Tab->IsShowingFind());
	EXPECT_EQ(Names(), "Oak chair");
}

TEST_F(FLibraryFindTest, BackToTheLibraryKeepsTheImageAndALaterResultShowsAgain)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair")), Model(TEXT("a2"), TEXT("Lamp"))})});
	OpenNow("p1");
	Build();
	const FString Image = Picture(TEXT("lamp.jpg"));
	ChooseFile(Image);
	FTeskuLibraryServiceTesting::StoreFind({Row(TEXT("a2"), 0.9)}, FString(), Image, false);
	ASSERT_EQ(Names(), "a2 name");

	// Words typed before Find similar must not filter the library afterwards.
	TypeWords(TEXT("chair"));
	Tab->FindSimilar(Image, TEXT("Lamp"));
	// Find similar empties the box. Had "chair" stayed, going back would list only Chair and not
	// both assets.
	EXPECT_EQ(Utf8(StaticCastSharedRef<SSearchBox>(Control(TEXT("Library.Search")).ToSharedRef())->GetText().ToString()), "");
	Sent.Reset();
	ASSERT_TRUE(Press(TEXT("Library.FindClear")));
	EXPECT_FALSE(Tab->IsShowingFind());
	EXPECT_EQ(Names(), "Chair Lamp");
	// The picture is the same file as before, but the label now comes from Find similar and no
	// longer from the file name.
	EXPECT_EQ(Utf8(Tab->FindImageText().ToString()), "Looks like Lamp");
	ASSERT_TRUE(Press(TEXT("Library.Find")));
	EXPECT_EQ(SentText(), "find_in_library {\"image_path\":\"" + Utf8(Image) + "\",\"limit\":20}");
	EXPECT_FALSE(Tab->IsShowingFind()) << "nothing changes until the job ends";

	// The job ending after Back brings its result back.
	FTeskuLibraryServiceTesting::StoreFind({Row(TEXT("a1"), 0.7)}, FString(), Image, false);
	// Leaving the result does not unsubscribe the tab: a result stored later is shown without
	// another press.
	EXPECT_TRUE(Tab->IsShowingFind());
	EXPECT_EQ(Names(), "a1 name");
}

TEST_F(FLibraryFindTest, AFindThatFailsAtTheServiceSaysSoInsteadOfShowingNothing)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"))})});
	OpenNow("p1");
	Build();
	// From here the find command really runs, so the failure travels from the fake service through
	// the job to the tab.
	RunForReal.Add(TEXT("find_in_library"));
	Fake.SetSearchStatus(400);
	Tab->Find(TEXT("oak chair"), FString());
	// Waits for both the free key and the recorded error, since the end of the job alone does not
	// show that the tab has taken in the failure.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return !FTeskuJobManager::Get().IsBusy(FTeskuLibraryService::FindBusyKey()) && !Tab->GetLastError().IsEmpty(); }, 30.0))
		<< Status();
	EXPECT_FALSE(Tab->IsShowingFind());
	const std::string Failure = Status();
	// Finding the prefix at position 0 means the text starts with it. What follows is the
	// service's own detail and is left open.
	EXPECT_EQ(Failure.rfind("Library search failed: ", 0), 0u) << Failure;

	// Once: the next success clears it and later job events do not bring it back.
	Tab->RunCommand(TEXT("sync_projects"), nullptr);
	// Stands for any later job event: the failure was reported already and must not replace the
	// normal status again.
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_EQ(Status(), "1 of 1 assets shown");

	// Against the fake service a find that works shows its rows.
	Fake.SetSearchStatus(0);
	FFakeLibraryAsset Chair;
	Chair.Id = "a1";
	Chair.Name = "Oak Chair";
	Chair.LibraryAssetId = "lib-a1";
	Chair.TextScore = 0.9;
	Fake.AddAsset(Chair);
	Tab->Find(TEXT("oak chair"), FString());
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Tab->IsShowingFind(); }, 30.0)) << Status();
	// The cache calls this asset "Chair", so the longer name shows that the tile was made from the
	// service's row.
	EXPECT_EQ(Names(), "Oak Chair");
}

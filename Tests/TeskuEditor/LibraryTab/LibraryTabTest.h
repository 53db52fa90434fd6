// The Library tab's fixture: the library tools' fixture with the Slate application and the style,
// the tab built in a window and laid out, every command seen (and mostly answered) by the registry's
// interceptor, notifications recorded, and a seam that stores a find result as a find job does.
#pragma once

#include "Library/LibraryToolTest.h"
#include "CoreGlobals.h"
#include "Engine/StaticMesh.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Jobs/TeskuJobManager.h"
#include "Support/TeskuPanelConformance.h"
#include "TeskuAssetUserData.h"
#include "Search/TeskuSearchIndex.h"
#include "Storage/TeskuAllListing.h"
#include "Place/TeskuPlaceDropList.h"
#include "Testing/ContentBrowserTesting.h"
#include "UI/Windows/STeskuAssetCard.h"
#include "Testing/ClockTesting.h"
#include "UI/Library/STeskuLibrary.h"
#include "UI/LocalLibrary/STeskuLocalLibrary.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STileView.h"

/** Stores a find result in the library service the way the find job does. */
struct FTeskuLibraryServiceTesting
{
	static void StoreFind(const TArray<TSharedPtr<FJsonObject>>& Rows, const FString& Query, const FString& Image, bool bWholeLibrary)
	{
		FTeskuLibraryService& Library = FTeskuLibraryService::Get();
		Library.FindResults = Rows;
		Library.FindQuery = Query;
		Library.FindImage = Image;
		Library.bFindWholeLibrary = bWholeLibrary;
		++Library.FindSerial;
		Library.Changed();
	}
};

class FLibraryTabTest : public FLibraryToolTest
{
protected:
	void SetUp() override
	{
		FLibraryToolTest::SetUp();
		if (!FSlateApplication::IsInitialized()) { FSlateApplication::Create(); }
		FTeskuStyle::Create();
		GIsAutomationTesting = true;
		TeskuLibraryWidgets::SetTileScale(1.0f, false);
		FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
		{
			Sent.Add(Name.ToString() + TEXT(" ") + UTF8_TO_TCHAR(JsonText(Params).c_str()));
			if (const FString* Refusal = Refusals.Find(Name.ToString()))
			{
				OutAnswer = MakeError(FTeskuError::InvalidParams(*Refusal));
				return true;
			}
			if (const TSharedPtr<FJsonObject>* Scripted = Answers.Find(Name.ToString()))
			{
				OutAnswer = MakeValue(*Scripted);
				return true;
			}
			if (!bRunForReal && !RunForReal.Contains(Name.ToString()))
			{
				OutAnswer = MakeValue(MakeShared<FJsonObject>());
				return true;
			}
			return false;
		});
		TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&)
		{
			Notes.Add(FString::Printf(TEXT("%d %s"), (int32)Kind, *Text.ToString()));
		};
	}

	void TearDown() override
	{
		STeskuAssetCard::Close();
		TeskuUi::ConfirmHook = nullptr;
		UE::Testing::ResetContentBrowserSyncs();
		PendingPlaceDrops().Reset();
		Window.Reset();
		Tab.Reset();
		FSlateApplication::Shutdown();
		FTeskuStyle::Shutdown();
		GIsAutomationTesting = false;
		TeskuUi::NotifyHook = nullptr;
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		TeskuLibraryWidgets::SetTileScale(1.0f, false);
		FLibraryToolTest::TearDown();
	}

	/** The tab in a window of that size, laid out and ticked once so the grid makes its rows. */
	TSharedRef<STeskuLibrary> Build(FVector2D Size = FVector2D(1200.0, 900.0))
	{
		Tab = SNew(STeskuLibrary);
		Window = SNew(SWindow).ClientSize(Size)[Tab.ToSharedRef()];
		FSlateApplication::Get().AddWindow(Window.ToSharedRef());
		Frame();
		return Tab.ToSharedRef();
	}

	void Frame()
	{
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
		FSlateApplication::Get().Tick();
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	}

	/** Opens the view or project as the user's last choice, without the tab. */
	void OpenNow(const char* Id)
	{
		FTeskuLibraryService::Get().SetOpenProjectId(UTF8_TO_TCHAR(Id));
		FTeskuLibraryService::Get().InvalidateViews();
		if (Tab.IsValid())
		{
			Tab->RebuildProjectOptions();
			Tab->RebuildTiles();
		}
		Sent.Reset();
	}

	static FTeskuAssetModel Model(const TCHAR* Id, const TCHAR* Name, const TCHAR* Category = TEXT(""))
	{
		FTeskuAssetModel Made = Asset(Id, Name);
		Made.Category = Category;
		return Made;
	}

	std::string Names() const
	{
		FString Out;
		for (const TSharedPtr<FTeskuLibraryTile>& Tile : Tab->GetVisibleTiles()) { Out += (Out.IsEmpty() ? TEXT("") : TEXT(" ")) + Tile->Name; }
		return Utf8(Out);
	}

	std::string SentText() const { return Utf8(FString::Join(Sent, TEXT("\n"))); }

	static bool Shows(const TSharedPtr<SWidget>& Widget)
	{
		for (TSharedPtr<SWidget> At = Widget; At.IsValid(); At = At->GetParentWidget())
		{
			if (!At->GetVisibility().IsVisible()) { return false; }
		}
		return Widget.IsValid();
	}

	TSharedPtr<SWidget> Control(const TCHAR* Id) const { return TeskuUi::FindTagged(Window.ToSharedRef(), Id); }
	TSharedPtr<SWidget> Control(const FString& Id) const { return TeskuUi::FindTagged(Window.ToSharedRef(), Id); }

	/** The visible tile of the asset id. */
	TSharedPtr<FTeskuLibraryTile> TileOf(const TCHAR* Id) const
	{
		for (const TSharedPtr<FTeskuLibraryTile>& Tile : Tab->GetVisibleTiles())
		{
			if (Tile->Id == Id) { return Tile; }
		}
		return nullptr;
	}

	/** Selects exactly these tiles, in this order. */
	void Select(std::initializer_list<const TCHAR*> Ids)
	{
		Tab->GetTileView()->ClearSelection();
		for (const TCHAR* Id : Ids) { Tab->GetTileView()->SetItemSelection(TileOf(Id), true); }
	}

	/** The command lines the interceptor saw for one command. */
	std::string SentOf(const TCHAR* Command) const
	{
		FString Out;
		for (const FString& Line : Sent)
		{
			if (Line.StartsWith(FString(Command) + TEXT(" "))) { Out += (Out.IsEmpty() ? TEXT("") : TEXT("\n")) + Line; }
		}
		return Utf8(Out);
	}

	/** Types the filter text as a person does: the box's change event carries it. */
	void Filter(const TCHAR* Text)
	{
		const TSharedRef<SWidget> Box = Control(TEXT("Library.Search")).ToSharedRef();
		StaticCastSharedRef<SSearchBox>(Box)->SetText(FText::FromString(FString(Text) + TEXT("x")));
		ASSERT_TRUE(FSlateTesting::PressKey(Box, EKeys::BackSpace)) << Utf8(FSlateTesting::GetLastRefusal());
	}

	/** Clicks the button or check box that holds the tagged control (segments tag their text). */
	bool Press(const TCHAR* Id)
	{
		for (TSharedPtr<SWidget> At = Control(Id); At.IsValid(); At = At->GetParentWidget())
		{
			const FString Type = At->GetTypeAsString();
			if (Type == TEXT("SCheckBox") || Type == TEXT("SButton"))
			{
				Frame();
				const bool bDone = FSlateTesting::Click(At.ToSharedRef());
				EXPECT_TRUE(bDone) << Utf8(Id) << ": " << Utf8(FSlateTesting::GetLastRefusal());
				return bDone;
			}
		}
		ADD_FAILURE() << "nothing to press at " << Utf8(Id);
		return false;
	}

	TSharedPtr<STeskuLibrary> Tab;
	TSharedPtr<SWindow> Window;
	TArray<FString> Sent;
	TArray<FString> Notes;
	TMap<FString, FString> Refusals;
	/** Answers given in place of the command's. */
	TMap<FString, TSharedPtr<FJsonObject>> Answers;
	/** Commands that run for real while the others are answered. */
	TSet<FString> RunForReal;
	bool bRunForReal = false;
};

// The Library tab's search by meaning: a find by words, an image or both, the image's three
// sources, the results as tiles with the Match and Everywhere filters, their status texts, and the
// way back to the library. The result belongs to the library service; the tab shows each new one.
#include "UI/Library/STeskuLibrary.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/DateTime.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuImagePicker.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/Views/STileView.h"

#define LOCTEXT_NAMESPACE "STeskuLibrary"

namespace Tesku::Private::LibraryFind
{
	constexpr int32 FindLimit = 20;
	constexpr int32 ViewportCapturePixels = 1024;
	constexpr float DefaultTolerance = 0.5f;

	FString RowString(const FJsonObject& Row, const TCHAR* Key)
	{
		FString Value;
		Row.TryGetStringField(Key, Value);
		return Value;
	}

	double RowNumber(const FJsonObject& Row, const TCHAR* Key, double Default)
	{
		double Value = Default;
		return Row.TryGetNumberField(Key, Value) ? Value : Default;
	}
}

FString STeskuLibrary::GetQueryText() const
{
	return SearchBox.IsValid() ? SearchBox->GetText().ToString().TrimStartAndEnd() : FilterText.TrimStartAndEnd();
}

void STeskuLibrary::Find(const FString& Query, const FString& ImagePath)
{
	using namespace Tesku::Private::LibraryFind;
	if (Query.IsEmpty() && ImagePath.IsEmpty()) { return; }
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	if (!Query.IsEmpty()) { Params->SetStringField(TEXT("query"), Query); }
	if (!ImagePath.IsEmpty()) { Params->SetStringField(TEXT("image_path"), ImagePath); }
	Params->SetNumberField(TEXT("limit"), FindLimit);
	FindJobId.Empty();
	if (const TSharedPtr<FJsonObject> Started = RunCommand(TEXT("find_in_library"), Params)) { Started->TryGetStringField(TEXT("job_id"), FindJobId); }
}

void STeskuLibrary::NoteFindJobEnd()
{
	if (FindJobId.IsEmpty()) { return; }
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FindJobId);
	if (Job.IsValid() && !Job->IsTerminal()) { return; }
	FindJobId.Empty();
	// A failed search must not read as a search that found nothing.
	if (Job.IsValid() && Job->GetStatus() == ETeskuJobStatus::Failed) { LastError = Job->GetError().Message; }
}

bool STeskuLibrary::CanFind() const
{
	return (!GetQueryText().IsEmpty() || !FindImagePath.IsEmpty()) && !FTeskuJobManager::Get().IsBusy(FTeskuLibraryService::FindBusyKey());
}

FReply STeskuLibrary::OnFindClicked()
{
	Find(GetQueryText(), FindImagePath);
	return FReply::Handled();
}

void STeskuLibrary::OnSearchCommitted(const FText& Text, ETextCommit::Type CommitType)
{
	// Only Enter searches; leaving the box does not.
	if (CommitType != ETextCommit::OnEnter || Text.ToString().TrimStartAndEnd().IsEmpty()) { return; }
	Find(GetQueryText(), FindImagePath);
}

TSharedRef<SWidget> STeskuLibrary::MakeFindImageMenu()
{
	FMenuBuilder Menu(true, nullptr);
	FillFindImageMenu(Menu);
	return Menu.MakeWidget();
}

void STeskuLibrary::FillFindImageMenu(FMenuBuilder& Menu)
{
	const TWeakPtr<STeskuLibrary> Weak = SharedThis(this);
	const auto Act = [Weak](void (STeskuLibrary::*Method)())
	{
		return FUIAction(FExecuteAction::CreateLambda([Weak, Method]()
		{
			if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin()) { (Tab.Get()->*Method)(); }
		}));
	};
	Menu.AddMenuEntry(LOCTEXT("FindImageFile", "Choose an image file..."),
		LOCTEXT("FindImageFileTip", "A photo, a render or a drawing of what you are looking for (.png, .jpg, .webp, 5 MB at most)"),
		FSlateIcon(FAppStyle::GetAppStyleSetName(), TEXT("Icons.FolderOpen")), Act(&STeskuLibrary::ChooseFindImageFile));
	Menu.AddMenuEntry(LOCTEXT("FindImageViewport", "Use the viewport"),
		LOCTEXT("FindImageViewportTip", "Search by what the level viewport shows now: frame the object first (viewport_screenshot)"),
		FSlateIcon(FAppStyle::GetAppStyleSetName(), TEXT("LevelViewport.HighResScreenshot")), Act(&STeskuLibrary::FindByViewport));
	if (!FindImagePath.IsEmpty())
	{
		Menu.AddMenuEntry(LOCTEXT("FindImageNone", "No image"), LOCTEXT("FindImageNoneTip", "Search by the words alone"),
			FSlateIcon(FAppStyle::GetAppStyleSetName(), TEXT("Icons.X")), Act(&STeskuLibrary::ClearFindImage));
	}
}

void STeskuLibrary::ClearFindImage()
{
	FindImagePath.Empty();
	FindImageLabel.Empty();
}

void STeskuLibrary::ChooseFindImageFile()
{
	const FString Path = TeskuUi::BrowseForImage();
	if (Path.IsEmpty()) { return; }
	FindImagePath = Path;
	FindImageLabel = FPaths::GetCleanFilename(Path);
	Find(GetQueryText(), FindImagePath);
}

void STeskuLibrary::FindByViewport()
{
	using namespace Tesku::Private::LibraryFind;
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("name"), TEXT("tesku_find_image"));
	Params->SetNumberField(TEXT("max_px"), ViewportCapturePixels);
	const FTeskuCommandResult Captured = FTeskuCommandRegistry::Get().Call(FName(TEXT("viewport_screenshot")), Params, ETeskuScope::Local, 120.0);
	FString Path;
	if (Captured.HasValue() && Captured.GetValue().IsValid()) { Captured.GetValue()->TryGetStringField(TEXT("file_path"), Path); }
	if (!Path.IsEmpty())
	{
		FindImagePath = Path;
		FindImageLabel = FString::Printf(TEXT("The viewport at %s"), *FDateTime::Now().ToString(TEXT("%H:%M")));
		LastError.Empty();
		Find(GetQueryText(), FindImagePath);
		return;
	}
	LastError = Captured.HasError() ? Captured.GetError().Message : FString(TEXT("The viewport could not be captured."));
	TeskuUi::Notify(FText::FromString(LastError), ETeskuNotifyKind::Failure);
}

void STeskuLibrary::FindSimilar(const FString& ThumbnailPath, const FString& Name)
{
	FindImagePath = ThumbnailPath;
	FindImageLabel = FString::Printf(TEXT("Looks like %s"), *Name);
	// The words go with the box's text, whether or not setting it raises its change event.
	FilterText.Empty();
	if (SearchBox.IsValid()) { SearchBox->SetText(FText::GetEmpty()); }
	Find(FString(), FindImagePath);
}

void STeskuLibrary::SetFindTolerance(float Tolerance)
{
	FindTolerance = Tolerance;
	ApplyFilters();
}

void STeskuLibrary::SetFindEverywhere(bool bEverywhere)
{
	bFindEverywhere = bEverywhere;
	ApplyFilters();
}

FText STeskuLibrary::FindImageText() const
{
	return FText::FromString(FindImageLabel.IsEmpty() ? FPaths::GetCleanFilename(FindImagePath) : FindImageLabel);
}

void STeskuLibrary::BuildFindTiles()
{
	using namespace Tesku::Private::LibraryFind;
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	HiddenCount = 0;
	TMap<FString, FString> Imported;
	FindImportedLibraryAssets(Imported);
	const TSet<FString>& Downloaded = Library.GetDownloaded();
	const FTeskuProjectsCache& Cache = Library.ReadCache();
	for (const TSharedPtr<FJsonObject>& Row : Library.GetFindResults())
	{
		const FString Id = Row.IsValid() ? RowString(*Row, TEXT("pbr_asset_id")) : FString();
		if (Id.IsEmpty())
		{
			++HiddenCount;
			continue;
		}
		const TSharedPtr<FTeskuLibraryTile> Tile = MakeShared<FTeskuLibraryTile>();
		Tile->Id = Id;
		Tile->bFindResult = true;
		Tile->Name = RowString(*Row, TEXT("name"));
		if (Tile->Name.IsEmpty()) { Tile->Name = Id; }
		Tile->Verdict = RowString(*Row, TEXT("verdict"));
		Tile->Score = RowNumber(*Row, TEXT("match_strength"), 0.0);
		Tile->TextScore = RowNumber(*Row, TEXT("text_score"), -1.0);
		Tile->ImageScore = RowNumber(*Row, TEXT("image_score"), -1.0);
		const TArray<TSharedPtr<FJsonValue>>* Projects = nullptr;
		if (Row->TryGetArrayField(TEXT("project_ids"), Projects))
		{
			for (const TSharedPtr<FJsonValue>& Project : *Projects)
			{
				FString ProjectId;
				if (Project.IsValid() && Project->TryGetString(ProjectId)) { Tile->ProjectIds.Add(ProjectId); }
			}
		}
		Tile->ThumbnailPath = RowString(*Row, TEXT("thumbnail_path"));
		if (Tile->ThumbnailPath.IsEmpty()) { Tile->ThumbnailPath = Library.ThumbnailPath(Id); }
		if (const FTeskuAssetModel* Known = Cache.FindAsset(Id))
		{
			Tile->Category = Known->Category;
			Tile->bMinted = Known->IsMinted();
			Tile->bPending = Known->IsPending();
		}
		Tile->bMaterial = Library.KindOf(Id).Equals(FTeskuLibraryService::KindMaterial(), ESearchCase::IgnoreCase);
		Tile->bDownloaded = Downloaded.Contains(Id);
		if (const FString* Path = Imported.Find(Id)) { Tile->LocalPath = *Path; }
		Tile->SearchText = Tile->Name.ToLower();
		Tile->Order = AllTiles.Num();
		Tile->bFavourite = Library.IsFavourite(Id);
		AllTiles.Add(Tile);
	}
}

bool STeskuLibrary::IsFindLimited() const
{
	const FTeskuProjectModel* Open = FTeskuLibraryService::Get().GetOpenProject();
	return !bFindEverywhere && Open && !Open->IsView();
}

bool STeskuLibrary::FindTilePasses(const FTeskuLibraryTile& Tile, float Tolerance) const
{
	if (!FTeskuLibraryService::PassesTolerance(Tile.Score, Tolerance) || !KindPasses(KindFilter, Tile.bMaterial)) { return false; }
	if (!IsFindLimited()) { return true; }
	const FTeskuProjectModel* Open = FTeskuLibraryService::Get().GetOpenProject();
	for (const FString& ProjectId : Tile.ProjectIds)
	{
		if (ProjectId.Equals(Open->Id, ESearchCase::IgnoreCase)) { return true; }
	}
	return Open->FindAsset(Tile.Id) != nullptr;
}

void STeskuLibrary::ApplyFindFilters()
{
	for (const TSharedPtr<FTeskuLibraryTile>& Tile : AllTiles)
	{
		Tile->ViewIndex = -1;
		if (FindTilePasses(*Tile, FindTolerance)) { VisibleTiles.Add(Tile); }
	}
	// Results keep the service's order, best first; no words, chips or sort apply.
}

void STeskuLibrary::TakeFindResult()
{
	using namespace Tesku::Private::LibraryFind;
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const bool bNewSerial = Library.GetFindSerial() != LastFindSerial;
	if (bNewSerial)
	{
		LastFindSerial = Library.GetFindSerial();
		bShowingFind = Library.GetFindResults().Num() > 0 || !Library.GetFindQuery().IsEmpty() || !Library.GetFindImage().IsEmpty();
		if (Library.IsFindWholeLibrary()) { bFindEverywhere = true; }
	}
	if (!bShowingFind) { return; }
	BuildFindTiles();
	if (!bNewSerial) { return; }
	FindTolerance = DefaultTolerance;
	// A result whose rows are all weak still shows.
	if (AllTiles.Num() > 0 && !AllTiles.ContainsByPredicate([this](const TSharedPtr<FTeskuLibraryTile>& Tile) { return FindTilePasses(*Tile, DefaultTolerance); }))
	{
		FindTolerance = 1.0f;
	}
}

FText STeskuLibrary::FindStatusText() const
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	FString Subject = Library.GetFindQuery().IsEmpty() ? FString() : TEXT("\"") + Library.GetFindQuery() + TEXT("\"");
	if (!Library.GetFindImage().IsEmpty()) { Subject = Subject.IsEmpty() ? FString(TEXT("the image")) : Subject + TEXT(" and the image"); }
	const FText SubjectText = FText::FromString(Subject);
	const FText Results = FText::AsNumber(AllTiles.Num());
	if (AllTiles.Num() == 0) { return FText::Format(LOCTEXT("FindNone", "Nothing in your Tesku library matches {0}."), SubjectText); }
	if (VisibleTiles.Num() > 0) { return FText::Format(LOCTEXT("FindCounts", "{0} of {1} results for {2}, best first"), FText::AsNumber(VisibleTiles.Num()), Results, SubjectText); }
	if (!IsFindLimited())
	{
		return FText::Format(LOCTEXT("FindNoneClose", "None of the {1} results for {0} is this close. Move Match to the right to see them."), SubjectText, Results);
	}
	const FTeskuProjectModel* Open = Library.GetOpenProject();
	return FText::Format(LOCTEXT("FindNoneHere", "None of the {2} results for {0} is in {1}, or close enough. Tick Everywhere, or move Match to the right."),
		SubjectText, FText::FromString(Open ? Open->Name : FString()), Results);
}

FReply STeskuLibrary::OnFindClearClicked()
{
	FTeskuLibraryService::Get().ClearFind();
	bShowingFind = false;
	RebuildProjectOptions();
	RebuildTiles();
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE

// STeskuPalette: the search-and-place popup: type a few words, choose a row of this project's
// assets, the account's library or the service's search, and Enter places it where the mouse
// pointed when the palette opened. Each opening builds a new one; the popup owns it.
#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Math/Transform.h"
#include "UI/Kit/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;
class ITableRow;
class SSearchBox;
class STableViewBase;
template <typename ItemType>
class SListView;

/** Where a palette row's asset is. */
enum class ETeskuPaletteRowKind : uint8
{
	/** Imported into this project. */
	Project = 0,
	/** In the account's library, downloaded when placed. */
	Library = 1,
	/** Found by the service's search, downloaded when placed. */
	Search = 2,
};

/** One row of the palette's list. */
struct FTeskuPaletteRow
{
	ETeskuPaletteRowKind Kind = ETeskuPaletteRowKind::Library;
	FString AssetId;
	/** Object path of the imported mesh; empty unless it is in the project. */
	FString AssetPath;
	FString Name;
	FString Subtitle;
};

class TESKUEDITOR_API STeskuPalette : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuPalette) : _Transform(FTransform::Identity), _bSearchService(true) {}
		/** Where a placed asset goes (centimetres). */
		SLATE_ARGUMENT(FTransform, Transform)
		/** Whether a pause in typing asks the service's search by itself (Tab always may). */
		SLATE_ARGUMENT(bool, bSearchService)
	SLATE_END_ARGS()

	~STeskuPalette() override;
	void Construct(const FArguments& InArgs);
	bool SupportsKeyboardFocus() const override { return true; }

	/** Its one acting control, the rows ("Palette.Row." and the row's place); no inputs are published. */
	static const FTeskuUiActions& UiActions();

	/** Opens a new palette at the mouse, placing at the spot under it. Game thread. */
	static void Open();
	/** Dismisses the popup that holds the palette; nothing when it is in no window. */
	void Close();

	void SelectRow(int32 Index);
	/** The highlighted row; with rows but none selected, the first; -1 without rows. */
	int32 SelectedRowIndex() const;
	FText GetHelpText() const;

	/** Fills the query as typing would. */
	void SetSearchText(const FString& Text);
	/** Asks the service's search for the query, when it is long enough and none runs. */
	void StartServiceSearch();
	/** Appends the service's rows that add something. */
	void ApplyServiceRows(const TArray<TSharedPtr<FJsonObject>>& Results);
	/** Places the row through place_asset; true when placed (the palette has closed). */
	bool PlaceRow(int32 Index);

	/** This project's assets and then the cached library's that hold every word, at most Limit. */
	static TArray<TSharedPtr<FTeskuPaletteRow>> FindLocalRows(const FString& Query, int32 Limit);

	const TArray<TSharedPtr<FTeskuPaletteRow>>& GetRows() const { return Rows; }
	const FString& GetQuery() const { return Query; }
	const FString& GetLastServiceQuery() const { return LastServiceQuery; }
	const FString& GetSearchJobId() const { return SearchJobId; }
	const FTransform& GetTransform() const { return Transform; }

	/** Rows of the cached library and the index at most; the service's rows come on top. */
	static constexpr int32 LocalRowLimit = 30;
	/** A query needs this many characters before the service is asked. */
	static constexpr int32 MinServiceQueryLength = 3;
	/** Quiet time after the last keystroke before the service is asked by itself. */
	static constexpr double ServicePauseSeconds = 0.6;
	static constexpr float TimerPeriodSeconds = 0.15f;

private:
	TSharedRef<ITableRow> OnGenerateRow(TSharedPtr<FTeskuPaletteRow> Row, const TSharedRef<STableViewBase>& OwnerTable);
	FReply OnSearchKeyDown(const FGeometry& Geometry, const FKeyEvent& KeyEvent);
	void OnSearchTextChanged(const FText& NewText);
	void OnSearchCommitted(const FText& Text, ETextCommit::Type CommitType);
	void OnRowDoubleClicked(TSharedPtr<FTeskuPaletteRow> Row);
	EActiveTimerReturnType OnSearchTimer(double CurrentTime, float DeltaTime);
	void OnSearchFinished(const FString& JobQuery, bool bSucceeded, bool bFailed, const FString& ErrorMessage, const TSharedPtr<FJsonObject>& Result);

	FTransform Transform;
	bool bSearchService = true;
	FString Query;
	TArray<TSharedPtr<FTeskuPaletteRow>> Rows;
	TSharedPtr<SSearchBox> SearchBox;
	TSharedPtr<SListView<TSharedPtr<FTeskuPaletteRow>>> ListView;
	double LastEditTime = 0.0;
	FString LastServiceQuery;
	FString SearchJobId;
	FText Status;
};

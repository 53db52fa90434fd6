// STeskuPanel: the main tab's panel: its four pages (Library, Create, Retexture, Jobs), the
// Library's view and search, the Retexture mode and the agent connection details. One lives while
// the main tab is open.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "UI/TeskuUiTables.h"

class STextBlock;

class TESKUEDITOR_API STeskuPanel : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuPanel) {}
	SLATE_END_ARGS()

	/** Which library the Library page shows. */
	enum class ELibraryView : uint8 { Remote, Project };

	~STeskuPanel() override;
	void Construct(const FArguments& InArgs);

	/** The live panel, or null while the main tab is closed. */
	static TSharedPtr<STeskuPanel> Get();
	/** The header's and the tab strip's controls that run a command, and those that run none. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	/** The page names, in page order. */
	static const TArray<FString>& TabNames();

	/**
	 * Brings the page of that name (Library, Create, Retexture, Jobs, in any case) to the front and
	 * keeps its index in the per-project user state; false, changing nothing, for another name.
	 */
	bool OpenTab(const FString& TabName);
	FString GetActiveTabName() const;
	/** The Library page on this project's assets, searched for the text. */
	void ShowInProject(const FString& SearchText);
	/** The Library page on the account's library. */
	void ShowRemoteLibrary();

	ELibraryView GetLibraryView() const { return LibraryView; }
	const FString& GetLibrarySearchText() const { return LibrarySearchText; }
	/** How many searches the Library page was given. */
	int32 GetLibrarySearchCount() const { return LibrarySearchCount; }

	/** The Retexture page's mode: 0 retexture, 1 Add PBR maps. */
	int32 RetextureMode = 0;
	/** Whether the agent connection details are shown. */
	bool bConnectionExpanded = false;

private:
	void SetActiveTab(int32 Index);

	int32 ActiveTab = 0;
	ELibraryView LibraryView = ELibraryView::Remote;
	FString LibrarySearchText;
	int32 LibrarySearchCount = 0;
	TSharedPtr<STextBlock> PageTitle;
};

// STeskuPanel: the main tab's panel: the header (version, credits, agent connection, links,
// settings), the agent connection panel, the API-key and update notices, the tab strip and the
// four pages (Library, Create, Retexture, Jobs). Everything it shows is read from the services
// when Slate asks; everything it does runs a named command. One lives while the main tab is open.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateColor.h"
#include "UI/Kit/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;
class STeskuLibrary;
class SWidgetSwitcher;
class SWindow;
struct FTeskuRelayStatus;

class TESKUEDITOR_API STeskuPanel : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuPanel) {}
	SLATE_END_ARGS()

	/** Which library the Library page was last asked to show. */
	enum class ELibraryView : uint8 { Remote, Project };

	void Construct(const FArguments& InArgs);

	/** The panel constructed last, or null once it is gone. Game thread. */
	static TSharedPtr<STeskuPanel> Get();
	/** The header's and the tab strip's controls that run a command, and those that run none. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	/** The tab names, in page order. */
	static const TArray<FString>& TabNames();

	/** Selects a tab by index, held to the tabs there are; a change is kept in the user state. */
	void SetActiveTab(int32 Index);
	/** Selects the tab of that name (case ignored); false, changing nothing, for another name. */
	bool OpenTab(const FString& TabName);
	FString GetActiveTabName() const;
	/** The Library page on this project's assets, searched for the text. */
	void ShowInProject(const FString& SearchText);
	/** The Library page on the account's library. */
	void ShowRemoteLibrary();

	/** Read from the Library page, so a scope the user switched there shows too; Remote without a page. */
	ELibraryView GetLibraryView() const;
	const FString& GetLibrarySearchText() const { return LibrarySearchText; }
	/** How many searches the Library page was given. */
	int32 GetLibrarySearchCount() const { return LibrarySearchCount; }

	/** Runs a command from a control (local scope, 120 s); a failure is notified and logged. */
	void RunCommand(const FString& Name, const TSharedPtr<FJsonObject>& Params);

	/** The connection panel's line on the hosted agents, its colour and its tooltip. */
	static FText RelayText(const FTeskuRelayStatus& Status);
	static FSlateColor RelayColor(const FTeskuRelayStatus& Status);
	static FText RelayTooltip(const FTeskuRelayStatus& Status);
	/** The header's credits figure: the cached balance, or "Credits" while none is known. */
	static FText CreditsText();
	/** The version button's tooltip. */
	static FText VersionTooltip();
	/** The Jobs tab's badge: the number of active jobs a person started; empty for none. */
	static FText BadgeText();

	/** The Connect-an-agent window: the servers are started first when none runs. */
	TSharedRef<SWindow> OpenConnectWindow();

	/** The Retexture page's mode: 0 "New look", 1 "Add PBR maps". Not stored. */
	int32 RetextureMode = 0;
	/** Whether the agent connection panel is open. Not stored. */
	bool bShowConnection = false;

private:
	TSharedRef<SWidget> MakeHeader();
	TSharedRef<SWidget> MakeConnectionPanel();
	TSharedRef<SWidget> MakeBanner();
	TSharedRef<SWidget> MakeTabStrip();
	TSharedRef<SWidget> MakePages();
	TSharedRef<SWidget> MakeTabButton(int32 Index, const FText& Label, FName Icon);
	TSharedRef<SWidget> MakeNotice(const TAttribute<EVisibility>& Visibility, const TAttribute<FText>& Text, const FSlateColor& Tint,
		const TSharedRef<SWidget>& Button);
	TSharedRef<SWidget> MakeRetexturePage();

	/** Opens the editor's settings at the plug-in's section, when the settings module is loaded. */
	FReply OnSettingsClicked();
	FReply OnServersClicked();
	FReply OnConnectAgentClicked();

	TSharedPtr<SWidgetSwitcher> ContentSwitcher;
	TSharedPtr<STeskuLibrary> Library;
	int32 ActiveTab = 0;
	FString LibrarySearchText;
	int32 LibrarySearchCount = 0;
};

/*
 * Hosts the plugin's main panel: header, connection area, notices and tab strip above a switcher
 * that holds the pages. ActiveTab is the one state that drives the tabs; widgets read it through
 * lambdas, so changing it is enough to redraw the strip and swap the page. SetActiveTab also saves
 * the choice for the next session. Other code reaches the live panel through Get and can open a
 * tab or a local search by name. Account data is shared with background work, so it is read under
 * its lock.
 */
#include "UI/Main/STeskuPanel.h"

#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "Server/TeskuRelayClient.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"
#include "UI/AutoPbr/STeskuAutoPbr.h"
#include "UI/Create/STeskuCreate.h"
#include "UI/Jobs/STeskuBatches.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Library/STeskuLibrary.h"
#include "UI/Retexture/STeskuRetexture.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SSegmentedControl.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Layout/SWidgetSwitcher.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuPanel"

namespace Tesku::Private::Panel
{
	// Weak, so this global does not keep a closed panel alive; Get then returns null. If a second
	// panel is constructed, it takes the place of the first.
	TWeakPtr<STeskuPanel> GLivePanel;

	FSlateColor StyleColor(const TCHAR* Name) { return FTeskuStyle::Get().GetSlateColor(Name); }

	/** A page that scrolls, with the pages' margin. */
	TSharedRef<SWidget> WrapInScroll(const TSharedRef<SWidget>& Content)
	{
		return SNew(SScrollBox) + SScrollBox::Slot().Padding(10.0f, 8.0f, 10.0f, 8.0f)[Content];
	}
}

// Pairs the tags of header controls with the commands they run. The tags are plain strings, so
// renaming one means changing it both here and where the control is tagged.
const FTeskuUiActions& STeskuPanel::UiActions()
{
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("Header.CheckUpdate"), TEXT("check_update")},
		{TEXT("Header.State"), TEXT("get_state")},
		{TEXT("Header.RelayConnect"), TEXT("relay_connect")},
		{TEXT("Header.RelayDisconnect"), TEXT("relay_disconnect")},
	});
	return Actions;
}

// Lists tags of controls that are not paired with a command above. The "Tab." entries have to
// match what MakeTabButton composes from TabNames, and the "Retexture.Mode." entries the tags in
// MakeRetexturePage.
const TArray<FString>& STeskuPanel::UiInputs()
{
	static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Header.Settings"), TEXT("Header.Connection"), TEXT("Header.Servers"),
		TEXT("Header.ConnectAgent"), TEXT("Header.SetKey"), TEXT("Header.GetUpdate"), TEXT("Header.Links"), TEXT("Header.Credits"),
		TEXT("Tab.Library"), TEXT("Tab.Create"), TEXT("Tab.Retexture"), TEXT("Tab.Jobs"), TEXT("Retexture.Mode.Retexture"),
		TEXT("Retexture.Mode.AutoPbr")});
	return Inputs;
}

// The order is a contract: ActiveTab, the labels and icons in MakeTabStrip, the slots in MakePages
// and the saved LastTab are all indexes into this list. Reordering it means changing those places
// too, and a tab saved earlier would then open a different page.
const TArray<FString>& STeskuPanel::TabNames()
{
	static const TArray<FString> Names = {TEXT("Library"), TEXT("Create"), TEXT("Retexture"), TEXT("Jobs")};
	return Names;
}

TSharedPtr<STeskuPanel> STeskuPanel::Get()
{
	return Tesku::Private::Panel::GLivePanel.Pin();
}

void STeskuPanel::Construct(const FArguments&)
{
	Tesku::Private::Panel::GLivePanel = SharedThis(this);
	if (const UTeskuProjectUserState* State = UTeskuProjectUserState::Get())
	{
		// A saved index may come from a different set of tabs, so it is forced into range: with
		// four tabs, 7 becomes 3 and -1 becomes 0. GetActiveTabName depends on this.
		ActiveTab = FMath::Clamp(State->LastTab, 0, TabNames().Num() - 1);
	}

	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Panel")))
		.Padding(0.0f)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()[MakeHeader()]
			+ SVerticalBox::Slot().AutoHeight()[MakeConnectionPanel()]
			+ SVerticalBox::Slot().AutoHeight()[MakeBanner()]
			+ SVerticalBox::Slot().AutoHeight()[MakeTabStrip()]
			+ SVerticalBox::Slot().FillHeight(1.0f)[MakePages()]
		]
	];

	// Both answers land in the account state in the background; a failure here shows nothing.
	if (!GIsAutomationTesting)
	{
		// Reads the flag in its own small scope, so the lock is released before any command runs.
		// Held longer, it would block background work that wants to store its answer in the same
		// account state.
		bool bHasCredits = false;
		{
			FTeskuAccountState& Account = FTeskuAccountState::Get();
			FScopeLock Lock(&Account.Lock);
			bHasCredits = Account.Credits.IsValid();
		}
		// Asks for credits only when none are known and a key exists, so reopening the panel does
		// not repeat the request. The update check below needs no key.
		if (!bHasCredits && FTeskuConfig::Effective().HasKey())
		{
			FTeskuCommandRegistry::Get().Execute(FName(TEXT("refresh_credits")), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0);
		}
		FTeskuCoreCommands::CheckUpdateOnce();
	}
}

// Accepts any index and clamps it, so ActiveTab stays valid for the switcher and for
// GetActiveTabName.
void STeskuPanel::SetActiveTab(int32 Index)
{
	ActiveTab = FMath::Clamp(Index, 0, TabNames().Num() - 1);
	UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	// Saves only on a real change, so clicking the tab that is already open writes nothing.
	if (State && State->LastTab != ActiveTab)
	{
		State->LastTab = ActiveTab;
		State->Save();
	}
}

// Matches the name without case. An unknown name returns false and leaves the current tab open.
bool STeskuPanel::OpenTab(const FString& TabName)
{
	const int32 Index = TabNames().IndexOfByPredicate([&TabName](const FString& Name) { return Name.Equals(TabName, ESearchCase::IgnoreCase); });
	if (Index == INDEX_NONE) { return false; }
	SetActiveTab(Index);
	return true;
}

FString STeskuPanel::GetActiveTabName() const
{
	// Construct and SetActiveTab both clamp the index; code that writes ActiveTab directly has to
	// keep it in range or this check stops the editor.
	check(TabNames().IsValidIndex(ActiveTab));
	return TabNames()[ActiveTab];
}

// Opens the Library tab, then passes the text to the page. The text and the counter are recorded
// even when no page exists; the counter also rises when the same text is asked for twice, which
// the text alone would not show.
void STeskuPanel::ShowInProject(const FString& SearchText)
{
	OpenTab(TEXT("Library"));
	LibrarySearchText = SearchText;
	++LibrarySearchCount;
	if (Library.IsValid()) { Library->ShowLocalSearch(SearchText); }
}

// Scope 1 of the library page is the project view. Any other scope, or no page yet, reads as the
// remote view, which ShowRemoteLibrary selects with scope 0.
STeskuPanel::ELibraryView STeskuPanel::GetLibraryView() const
{
	return Library.IsValid() && Library->GetScope() == 1 ? ELibraryView::Project : ELibraryView::Remote;
}

void STeskuPanel::ShowRemoteLibrary()
{
	OpenTab(TEXT("Library"));
	if (Library.IsValid()) { Library->SetScope(0); }
}

// Success is silent. A failure goes to the user as a notification and to the log with the
// command's name, so both hold the same message.
void STeskuPanel::RunCommand(const FString& Name, const TSharedPtr<FJsonObject>& Params)
{
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(Name, Params, ETeskuScope::Local, 120.0);
	if (Envelope.Ok()) { return; }
	const FString Message = TeskuUi::ErrorMessage(Envelope);
	TeskuUi::Notify(FText::FromString(Message), ETeskuNotifyKind::Failure);
	UE_LOG(LogTesku, Warning, TEXT("%s: %s"), *Name, *Message);
}

// Counts the listed jobs without the background kinds: three jobs of which one is a background
// kind give "2". At zero the text is empty, which MakeTabButton takes as the sign to hide the
// badge.
FText STeskuPanel::BadgeText()
{
	int32 Count = 0;
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		Count += FTeskuJobManager::IsBackgroundKind(Job->Kind) ? 0 : 1;
	}
	return Count > 0 ? FText::AsNumber(Count) : FText::GetEmpty();
}

TSharedRef<SWidget> STeskuPanel::MakeTabStrip()
{
	// Labels and Icons are read with the index of TabNames, so a new tab needs an entry in both,
	// at the same position, or the loop reads past their end.
	const FText Labels[] = {LOCTEXT("TabLibrary", "Library"), LOCTEXT("TabCreate", "Create"), LOCTEXT("TabRetexture", "Retexture"), LOCTEXT("TabJobs", "Jobs")};
	const TCHAR* const Icons[] = {TEXT("Tesku.Icon.create_library"), TEXT("Tesku.Icon.create_mesh"), TEXT("Tesku.Icon.create_wand"), TEXT("Tesku.Icon.queued")};
	const TSharedRef<SHorizontalBox> Strip = SNew(SHorizontalBox);
	for (int32 Index = 0; Index < TabNames().Num(); ++Index)
	{
		Strip->AddSlot().AutoWidth()[MakeTabButton(Index, Labels[Index], Icons[Index])];
	}
	return SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Header"))).Padding(FMargin(4.0f, 0.0f, 4.0f, 0.0f))[Strip];
}

TSharedRef<SWidget> STeskuPanel::MakeTabButton(int32 Index, const FText& Label, FName Icon)
{
	using namespace Tesku::Private::Panel;
	// Evaluated again whenever the button is drawn, so a tab opened from code through OpenTab is
	// highlighted just like a clicked one. It captures the raw panel pointer, which relies on the
	// button living inside this panel.
	auto IsActive = [this, Index]() { return ActiveTab == Index; };
	// The badge widget is built for every tab, but only the Jobs tab can show it.
	const bool bJobs = TabNames()[Index].Equals(TEXT("Jobs"), ESearchCase::IgnoreCase);
	return TeskuUi::Tag(SNew(SButton)
		.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
		.ContentPadding(FMargin(12.0f, 6.0f, 12.0f, 4.0f))
		.OnClicked_Lambda([this, Index]() { SetActiveTab(Index); return FReply::Handled(); })
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
				[
					SNew(SImage)
					.Image(FTeskuStyle::Get().GetBrush(Icon))
					.ColorAndOpacity_Lambda([IsActive]() { return IsActive() ? StyleColor(TEXT("Tesku.Colors.Accent")) : FSlateColor::UseSubduedForeground(); })
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					SNew(STextBlock)
					.Text(Label)
					.ColorAndOpacity_Lambda([IsActive]() { return IsActive() ? FSlateColor::UseForeground() : FSlateColor::UseSubduedForeground(); })
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(6.0f, 0.0f, 0.0f, 0.0f))
				[
					SNew(SBorder)
					.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip")))
					.Padding(FMargin(6.0f, 0.0f, 6.0f, 0.0f))
					.Visibility_Lambda([bJobs]() { return bJobs && !BadgeText().IsEmpty() ? EVisibility::Visible : EVisibility::Collapsed; })
					[
						SNew(STextBlock)
						.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
						.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Accent")))
						.Text_Lambda([]() { return BadgeText(); })
					]
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 5.0f, 0.0f, 0.0f))
			[
				SNew(SBox)
				.HeightOverride(2.0f)
				[
					SNew(SImage)
					.Image(FAppStyle::GetBrush(TEXT("WhiteBrush")))
					.ColorAndOpacity_Lambda([IsActive]() { return IsActive() ? StyleColor(TEXT("Tesku.Colors.Accent")) : FSlateColor(FLinearColor::Transparent); })
				]
			]
		], TEXT("Tab.") + TabNames()[Index]);
}

// The slots must follow the order of TabNames, as ActiveTab picks the slot by index. Library is
// the one page without the outer scroll box; it gets the same margins from a plain box instead.
// Its pointer is kept for ShowInProject and the scope calls.
TSharedRef<SWidget> STeskuPanel::MakePages()
{
	using namespace Tesku::Private::Panel;
	// The hosted pages are built once here and live as long as the panel.
	return SAssignNew(ContentSwitcher, SWidgetSwitcher)
		.WidgetIndex_Lambda([this]() { return ActiveTab; })
		+ SWidgetSwitcher::Slot()[SNew(SBox).Padding(FMargin(10.0f, 8.0f, 10.0f, 8.0f))[SAssignNew(Library, STeskuLibrary)]]
		+ SWidgetSwitcher::Slot()[WrapInScroll(SNew(STeskuCreate))]
		+ SWidgetSwitcher::Slot()[WrapInScroll(MakeRetexturePage())]
		+ SWidgetSwitcher::Slot()[WrapInScroll(SNew(STeskuBatches))];
}

// RetextureMode is both the value of the segmented control and the index of the inner switcher, so
// segment 0 belongs to the first slot and segment 1 to the second. Both widgets exist from the
// start, so switching modes keeps what was entered in the other one.
TSharedRef<SWidget> STeskuPanel::MakeRetexturePage()
{
	using namespace Tesku::Private::Panel;
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 0.0f, 0.0f, 8.0f).HAlign(HAlign_Left)
		[
			SNew(SSegmentedControl<int32>)
			.Value_Lambda([this]() { return RetextureMode; })
			.OnValueChanged_Lambda([this](int32 Mode) { RetextureMode = Mode; })
			+ SSegmentedControl<int32>::Slot(0)
				.ToolTip(LOCTEXT("ModeRetextureTip", "Describe a new look for a mesh: Tesku edits its surface and makes PBR maps"))
				[TeskuUi::Tag(SNew(STextBlock).Text(LOCTEXT("ModeRetexture", "New look")), TEXT("Retexture.Mode.Retexture"))]
			+ SSegmentedControl<int32>::Slot(1)
				.ToolTip(LOCTEXT("ModeAutoPbrTip", "Keep the look, add roughness, metallic and normal maps to meshes that only have colour"))
				[TeskuUi::Tag(SNew(STextBlock).Text(LOCTEXT("ModeAutoPbr", "Add PBR maps")), TEXT("Retexture.Mode.AutoPbr"))]
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SWidgetSwitcher)
			.WidgetIndex_Lambda([this]() { return RetextureMode; })
			+ SWidgetSwitcher::Slot()[SNew(STeskuRetexture)]
			+ SWidgetSwitcher::Slot()[SNew(STeskuAutoPbr)]
		];
}

// Builds two notices that stay in the tree and show or collapse as their lambdas answer, so a key
// set or an update found later needs no rebuild. They are independent, and both can be visible
// together.
TSharedRef<SWidget> STeskuPanel::MakeBanner()
{
	using namespace Tesku::Private::Panel;
	const FSlateColor Warn = StyleColor(TEXT("Tesku.Colors.Warn"));
	auto KeyRefused = []() { return FTeskuRelayClient::Get().GetStatus().State == ETeskuRelayState::Refused; };
	// The condition groups as (no key or refused), then picks the visibility. With a key set and a
	// relay state other than Refused the notice is collapsed.
	auto KeyVisible = [KeyRefused]() { return !FTeskuConfig::Effective().HasKey() || KeyRefused() ? EVisibility::Visible : EVisibility::Collapsed; };
	auto KeyText = [KeyRefused]()
	{
		// Refusal is tested first, so it has priority over the text that asks for a key. The last
		// return is reached only without a refusal, and the notice is then visible only because no
		// key is set.
		if (KeyRefused()) { return LOCTEXT("KeyRefused", "Tesku refused the API key. Check it in Settings."); }
		return FText::Format(LOCTEXT("NoKey", "Add your Tesku API key to start ({0} > Dashboard > API keys)."), FText::FromString(TeskuUi::WebSite));
	};
	auto UpdateAvailable = []()
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		return Account.bUpdateAvailable;
	};
	auto UpdateText = []()
	{
		// Copies the version under the lock and formats after releasing it, which keeps the lock
		// short although this runs again while the notice is drawn.
		FString Latest;
		{
			FTeskuAccountState& Account = FTeskuAccountState::Get();
			FScopeLock Lock(&Account.Lock);
			Latest = Account.LatestVersion;
		}
		// The arguments are numbered in order, but the sentence uses {2} before {1}: {0} is the
		// latest version, {1} the installed one and {2} the engine's.
		return FText::Format(LOCTEXT("UpdateFmt", "Tesku {0} is available for Unreal Engine {2} (you have {1})."), FText::FromString(Latest),
			FText::FromString(FTeskuVersion::Get()), FText::FromString(FTeskuVersion::EngineMinor()));
	};

	const TSharedRef<SWidget> SetKey = TeskuUi::Tag(SNew(SButton)
		.Text(LOCTEXT("SetKey", "Set API key"))
		.OnClicked(this, &STeskuPanel::OnSettingsClicked), TEXT("Header.SetKey"));
	const TSharedRef<SWidget> GetUpdate = TeskuUi::Tag(SNew(SButton)
		.Text(LOCTEXT("GetUpdate", "Get the update"))
		.ToolTipText(FText::Format(LOCTEXT("GetUpdateTip", "Opens {0} in your browser. Download the build for this engine, close the editor and replace the Tesku plugin folder."),
			FText::FromString(FTeskuVersion::DownloadUrl())))
		.OnClicked_Lambda([]()
		{
			// Automation tests can press the button without a browser opening; the click counts as
			// handled either way.
			if (!GIsAutomationTesting) { FPlatformProcess::LaunchURL(FTeskuVersion::DownloadUrl(), nullptr, nullptr); }
			return FReply::Handled();
		}), TEXT("Header.GetUpdate"));

	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[MakeNotice(TAttribute<EVisibility>::CreateLambda(KeyVisible), TAttribute<FText>::CreateLambda(KeyText), Warn, SetKey)]
		+ SVerticalBox::Slot().AutoHeight()
		[
			MakeNotice(TAttribute<EVisibility>::CreateLambda([UpdateAvailable]() { return UpdateAvailable() ? EVisibility::Visible : EVisibility::Collapsed; }),
				TAttribute<FText>::CreateLambda(UpdateText), Warn, GetUpdate)
		];
}

// Lays out one notice: icon, wrapping text and a button on the right. Visibility and Text are
// attributes and are handed on unread, so Slate keeps asking the lambdas behind them; reading them
// here with Get would freeze the notice at its first state. Tint and Button are fixed when it is
// built.
TSharedRef<SWidget> STeskuPanel::MakeNotice(const TAttribute<EVisibility>& Visibility, const TAttribute<FText>& Text, const FSlateColor& Tint,
	const TSharedRef<SWidget>& Button)
{
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Recessed")))
		.Padding(FMargin(12.0f, 6.0f, 12.0f, 6.0f))
		.Visibility(Visibility)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
			[
				SNew(SImage).Image(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Icon.create_alert"))).ColorAndOpacity(Tint)
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SNew(STextBlock).Text(Text).ColorAndOpacity(Tint).AutoWrapText(true)
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(8.0f, 0.0f, 0.0f, 0.0f)[Button]
		];
}

#undef LOCTEXT_NAMESPACE

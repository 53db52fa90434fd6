/*
 * Offers Tesku actions on selected meshes, blockouts and failed placeholders. Register hooks four
 * fill functions into the two context menus, and each one reads the selection and returns without
 * adding a section when it finds nothing to act on. Clicks come after the fill function has
 * returned, so the entries hold weak pointers, or copies of paths and names, and look the objects
 * up again when run. The look entries pass an actor list along from AddSwitchLookSubMenu to
 * ApplyLook, where an empty list means the mesh's default look and a filled one means those actors
 * only.
 */
#include "Integration/TeskuMenus.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "ContentBrowserMenuContexts.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "EngineUtils.h"
#include "Framework/Docking/TabManager.h"
#include "Looks/TeskuLookOps.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceholder.h"
#include "Selection.h"
#include "Styling/AppStyle.h"
#include "TeskuAssetUserData.h"
#include "TeskuBlueprintLibrary.h"
#include "TeskuEditorModule.h"
#include "TeskuLooks.h"
#include "ToolMenus.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "UI/Main/STeskuPanel.h"
#include "UI/Windows/STeskuBlockouts.h"
#include "UI/Windows/TeskuUiCommands.h"

#define LOCTEXT_NAMESPACE "TeskuMenus"

namespace Tesku::Private::Menus
{
	const FName SectionName(TEXT("Tesku"));
	// Both are asset registry tags, so an asset can be recognised and named from its FAssetData
	// without being loaded.
	const FName AssetIdTag(TEXT("TeskuAssetId"));
	const FName NameTag(TEXT("TeskuName"));
	constexpr double CommandTimeoutSeconds = 120.0;

	FToolMenuSection& TeskuSection(UToolMenu* Menu)
	{
		// The three actor builders share the one section, so their entries stand together.
		FToolMenuSection& Section = Menu->FindOrAddSection(SectionName);
		Section.Label = LOCTEXT("Tesku", "Tesku");
		return Section;
	}

	FSlateIcon TeskuIcon(const TCHAR* Name) { return FSlateIcon(FTeskuStyle::GetStyleSetName(), Name); }
	FSlateIcon AppIcon(const TCHAR* Name) { return FSlateIcon(FAppStyle::GetAppStyleSetName(), Name); }

	TArray<AActor*> SelectedActors()
	{
		TArray<AActor*> Actors;
		if (!GEditor) { return Actors; }
		USelection* Selection = GEditor->GetSelectedActors();
		for (int32 Index = 0; Index < Selection->Num(); ++Index)
		{
			if (AActor* Actor = Cast<AActor>(Selection->GetSelectedObject(Index))) { Actors.Add(Actor); }
		}
		return Actors;
	}

	UTeskuAssetUserData* RecordOf(UStaticMesh* Mesh) { return Mesh ? UTeskuBlueprintLibrary::GetTeskuData(Mesh) : nullptr; }

	// Null when the actor, its component or the mesh is missing; RecordOf takes that null, so the
	// two can be chained.
	UStaticMesh* MeshOf(const AStaticMeshActor* Actor)
	{
		const UStaticMeshComponent* Component = Actor ? Actor->GetStaticMeshComponent() : nullptr;
		return Component ? Component->GetStaticMesh() : nullptr;
	}
}

// MainTabId is captured by value because the delegates run long after this call. The sections on
// the actor menu are told apart by name, so each needs its own; their entries still end up
// together through TeskuSection.
void TeskuMenus::Register(FName MainTabId)
{
	UToolMenus* Menus = UToolMenus::Get();
	Menus->ExtendMenu(TEXT("ContentBrowser.AssetContextMenu.StaticMesh"))
		->AddDynamicSection(TEXT("Tesku"), FNewToolMenuDelegate::CreateLambda([MainTabId](UToolMenu* Menu) { FillStaticMeshSection(Menu, MainTabId); }));
	UToolMenu* ActorMenu = Menus->ExtendMenu(TEXT("LevelEditor.ActorContextMenu"));
	ActorMenu->AddDynamicSection(TEXT("Tesku"), FNewToolMenuDelegate::CreateLambda([MainTabId](UToolMenu* Menu) { FillMeshActorSection(Menu, MainTabId); }));
	ActorMenu->AddDynamicSection(TEXT("TeskuBlockouts"), FNewToolMenuDelegate::CreateStatic(&FillBlockoutSection));
	ActorMenu->AddDynamicSection(TEXT("TeskuPlaceholders"), FNewToolMenuDelegate::CreateStatic(&FillPlaceholderSection));
}

void TeskuMenus::FillStaticMeshSection(UToolMenu* Menu, FName MainTabId)
{
	using namespace Tesku::Private::Menus;
	const UContentBrowserAssetContextMenuContext* Context = Menu ? Menu->FindContext<UContentBrowserAssetContextMenuContext>() : nullptr;
	if (!Context) { return; }
	const TArray<FAssetData> Assets = SelectedTeskuAssets(Context->SelectedAssets);
	if (Assets.IsEmpty()) { return; }

	FToolMenuSection& Section = TeskuSection(Menu);
	Section.AddMenuEntry(TEXT("TeskuRetexture"), LOCTEXT("Retexture", "Retexture with Tesku"), LOCTEXT("RetextureTip", "Open the Tesku tab on Retexture for this mesh"),
		TeskuIcon(TEXT("Tesku.Icon.create_wand")), FUIAction(FExecuteAction::CreateLambda([MainTabId] { OpenRetexture(MainTabId); })));
	// These two entries work on one asset only. GetAsset loads the mesh here, because its looks
	// are in the record on the loaded object; the empty actor list asks for the default look.
	if (Assets.Num() == 1)
	{
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Assets[0].GetAsset())) { AddSwitchLookSubMenu(Section, Mesh, {}); }
		const FString SearchText = SearchTextOf(Assets[0]);
		Section.AddMenuEntry(TEXT("TeskuShow"), LOCTEXT("ShowInTab", "Show in Tesku tab"),
			LOCTEXT("ShowInTabTip", "Library > In this project, with this asset searched: its looks, size, mass and Tesku data"),
			TeskuIcon(TEXT("Tesku.Icon.create_library")), FUIAction(FExecuteAction::CreateLambda([MainTabId, SearchText] { ShowInTab(MainTabId, SearchText); })));
	}
	// Assets is copied into the action and holds the tagged assets only, so other meshes in a
	// mixed selection are left alone.
	Section.AddMenuEntry(TEXT("TeskuReindex"), LOCTEXT("Reindex", "Update Tesku search data"),
		LOCTEXT("ReindexTip", "Rewrite the search data of these Tesku meshes from their stored Tesku record (reindex_tesku_assets)"),
		AppIcon(TEXT("Icons.Refresh")), FUIAction(FExecuteAction::CreateLambda([Assets] { UpdateSearchData(Assets); })));
}

void TeskuMenus::FillMeshActorSection(UToolMenu* Menu, FName MainTabId)
{
	using namespace Tesku::Private::Menus;
	const TArray<AStaticMeshActor*> Actors = SelectedTeskuMeshActors();
	if (!Menu || Actors.IsEmpty()) { return; }
	FToolMenuSection& Section = TeskuSection(Menu);
	UStaticMesh* Mesh = MeshOf(Actors[0]);
	// Every actor is compared with the first. Meshes A, A, B give false: Switch look is left out
	// and Select all is greyed, while Retexture stays, as it needs no single mesh. Actors[0]
	// passed the record test, so Mesh is not null.
	const bool bOneMesh = !Actors.ContainsByPredicate([Mesh](const AStaticMeshActor* Actor) { return MeshOf(Actor) != Mesh; });
	if (bOneMesh)
	{
		TArray<TWeakObjectPtr<AActor>> Weak;
		for (AStaticMeshActor* Actor : Actors) { Weak.Add(Actor); }
		AddSwitchLookSubMenu(Section, Mesh, Weak);
	}
	Section.AddMenuEntry(TEXT("TeskuRetexture"), LOCTEXT("RetextureActor", "Retexture with Tesku"),
		LOCTEXT("RetextureActorTip", "Open the Tesku tab on Retexture for the selection"), TeskuIcon(TEXT("Tesku.Icon.create_wand")),
		FUIAction(FExecuteAction::CreateLambda([MainTabId] { OpenRetexture(MainTabId); })));
	const TWeakObjectPtr<UStaticMesh> WeakMesh(Mesh);
	Section.AddMenuEntry(TEXT("TeskuSelectAll"), LOCTEXT("SelectAll", "Select all actors of this Tesku asset"),
		LOCTEXT("SelectAllTip", "Select every actor in the level showing this mesh"), AppIcon(TEXT("Icons.SelectInViewport")),
		FUIAction(FExecuteAction::CreateLambda([WeakMesh] { SelectAllWithMesh(WeakMesh); }), FCanExecuteAction::CreateLambda([bOneMesh] { return bOneMesh; })));
}

void TeskuMenus::FillBlockoutSection(UToolMenu* Menu)
{
	using namespace Tesku::Private::Menus;
	const TArray<AActor*> Blockouts = STeskuBlockouts::SelectedBlockouts();
	if (!Menu || Blockouts.IsEmpty()) { return; }
	FToolMenuSection& Section = TeskuSection(Menu);
	FToolMenuEntry& Replace = Section.AddMenuEntry(TEXT("TeskuReplaceBlockouts"),
		FText::Format(LOCTEXT("ReplaceBlockouts", "Replace with Tesku assets ({0})..."), Blockouts.Num()),
		LOCTEXT("ReplaceBlockoutsTip", "Match these blockouts to Tesku assets by name and size, then swap them in"), TeskuIcon(TEXT("Tesku.TabIcon")),
		FUIAction(FExecuteAction::CreateStatic(&STeskuBlockouts::Open)));
	// Get may only be called once the commands are registered. The label just shows the shortcut.
	// Replace refers into the section's entry list, which can move when another entry is added, so
	// this stays ahead of TeskuFindLike.
	if (FTeskuUiCommands::IsRegistered() && FTeskuUiCommands::Get().ReplaceBlockouts.IsValid())
	{
		Replace.InputBindingLabel = FTeskuUiCommands::Get().ReplaceBlockouts->GetInputText();
	}
	// The search takes a single actor: with two blockouts, or a lone placeholder, the section ends
	// with Replace.
	if (Blockouts.Num() != 1 || Cast<ATeskuPlaceholder>(Blockouts[0])) { return; }
	// The command is given the label, not a pointer, so the text is copied now; true makes a label
	// when the actor has none.
	const FString Label = Blockouts[0]->GetActorLabel(true);
	Section.AddMenuEntry(TEXT("TeskuFindLike"), LOCTEXT("FindLike", "Find in Tesku like this"),
		LOCTEXT("FindLikeTip", "Search your Tesku library by a picture of this actor and its name; the results show in the Tesku tab's Library"),
		AppIcon(TEXT("Icons.Search")), FUIAction(FExecuteAction::CreateLambda([Label] { FindLikeActor(Label); })));
}

void TeskuMenus::FillPlaceholderSection(UToolMenu* Menu)
{
	using namespace Tesku::Private::Menus;
	// Only the failed placeholders are kept: five selected with two failed hands two to
	// RetryDownloads. Weak pointers let the rest go on if one is deleted before the click.
	TArray<TWeakObjectPtr<ATeskuPlaceholder>> Failed;
	for (AActor* Actor : SelectedActors())
	{
		ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor);
		if (Placeholder && Placeholder->bFailed) { Failed.Add(Placeholder); }
	}
	if (!Menu || Failed.IsEmpty()) { return; }
	TeskuSection(Menu).AddMenuEntry(TEXT("TeskuRetryDownload"), LOCTEXT("RetryDownload", "Retry Tesku download"),
		LOCTEXT("RetryDownloadTip", "Try again to bring in the assets these placeholders stand for"), TeskuIcon(TEXT("Tesku.Icon.create_retry")),
		FUIAction(FExecuteAction::CreateLambda([Failed] { RetryDownloads(Failed); })));
}

void TeskuMenus::AddSwitchLookSubMenu(FToolMenuSection& Section, UStaticMesh* Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors)
{
	using namespace Tesku::Private::Menus;
	const UTeskuAssetUserData* Record = RecordOf(Mesh);
	if (!Record || Record->Looks.IsEmpty()) { return; }
	const bool bAsset = Actors.IsEmpty();
	const TWeakObjectPtr<UStaticMesh> WeakMesh(Mesh);
	// The sub menu is filled when it opens, not here, so the looks are read from the mesh as it is
	// then; false lets it open on hover instead of waiting for a click.
	Section.AddSubMenu(TEXT("TeskuSwitchLook"), bAsset ? LOCTEXT("SwitchAssetLook", "Switch default look") : LOCTEXT("SwitchActorLook", "Switch look"),
		bAsset ? LOCTEXT("SwitchAssetLookTip", "The look every actor of this mesh shows unless it has its own")
			   : LOCTEXT("SwitchActorLookTip", "Show another look of this Tesku mesh on the selected actors only"),
		FNewToolMenuDelegate::CreateLambda([WeakMesh, Actors](UToolMenu* SubMenu) { FillLooksSubMenu(SubMenu, WeakMesh, Actors); }), false,
		TeskuIcon(TEXT("Tesku.Icon.pbr")));
}

void TeskuMenus::FillLooksSubMenu(UToolMenu* Menu, const TWeakObjectPtr<UStaticMesh>& Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors)
{
	if (!Menu) { return; }
	Menu->bShouldCloseWindowAfterMenuSelection = true;
	FToolMenuSection& Section = Menu->AddSection(TEXT("TeskuLooks"));
	for (const FString& Look : FTeskuLookOps::Names(Mesh.Get()))
	{
		Section.AddMenuEntry(FName(*Look), FText::FromString(Look), FText::GetEmpty(), FSlateIcon(),
			FUIAction(FExecuteAction::CreateLambda([Mesh, Actors, Look] { ApplyLook(Mesh, Actors, Look); }), FCanExecuteAction(),
				FIsActionChecked::CreateLambda([Mesh, Actors, Look] { return IsLookShown(Mesh, Actors, Look); })),
			EUserInterfaceActionType::RadioButton);
	}
}

// The first actor speaks for the whole list: if it shows Red and the second Blue, Red is marked.
// When there is no list, or the first actor is gone or not a Static Mesh actor, the mesh's default
// decides, and an empty ActiveLook stands for the original look. Case is ignored.
bool TeskuMenus::IsLookShown(const TWeakObjectPtr<UStaticMesh>& Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors, const FString& Look)
{
	using namespace Tesku::Private::Menus;
	if (!Actors.IsEmpty())
	{
		if (const AStaticMeshActor* First = Cast<AStaticMeshActor>(Actors[0].Get()))
		{
			return UTeskuLooksLibrary::GetActiveTeskuLook(First->GetStaticMeshComponent()).Equals(Look, ESearchCase::IgnoreCase);
		}
	}
	const UTeskuAssetUserData* Record = RecordOf(Mesh.Get());
	const FString Shown = Record && !Record->ActiveLook.IsEmpty() ? Record->ActiveLook : UTeskuLooksLibrary::OriginalLook;
	return Shown.Equals(Look, ESearchCase::IgnoreCase);
}

void TeskuMenus::ApplyLook(const TWeakObjectPtr<UStaticMesh>& Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors, const FString& Look)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("look"), Look);
	// The length of the list decides, not how many actors are still alive. A selection deleted in
	// the meantime therefore sends no asset_path and never turns into a change of the mesh's
	// default look.
	if (Actors.IsEmpty())
	{
		if (const UStaticMesh* Alive = Mesh.Get()) { Params->SetStringField(TEXT("asset_path"), Alive->GetPathName()); }
	}
	else
	{
		TArray<TSharedPtr<FJsonValue>> Paths;
		for (const TWeakObjectPtr<AActor>& Actor : Actors)
		{
			if (const AActor* Alive = Actor.Get()) { Paths.Add(MakeShared<FJsonValueString>(Alive->GetPathName())); }
		}
		Params->SetArrayField(TEXT("actors"), Paths);
	}
	RunLocal(TEXT("set_look"), Params);
}

TArray<FAssetData> TeskuMenus::SelectedTeskuAssets(const TArray<FAssetData>& Selected)
{
	using namespace Tesku::Private::Menus;
	return Selected.FilterByPredicate([](const FAssetData& Asset) { return Asset.FindTag(AssetIdTag).IsSet(); });
}

TArray<AStaticMeshActor*> TeskuMenus::SelectedTeskuMeshActors()
{
	using namespace Tesku::Private::Menus;
	TArray<AStaticMeshActor*> Kept;
	for (AActor* Actor : SelectedActors())
	{
		AStaticMeshActor* MeshActor = Cast<AStaticMeshActor>(Actor);
		if (MeshActor && RecordOf(MeshOf(MeshActor))) { Kept.Add(MeshActor); }
	}
	return Kept;
}

// "SM_Old_Chair" without a usable name tag becomes "Old Chair". The prefix goes first, while its
// underscore is still there to match.
FString TeskuMenus::SearchTextOf(const FAssetData& Asset)
{
	using namespace Tesku::Private::Menus;
	FString Name;
	if (Asset.GetTagValue(NameTag, Name) && !Name.IsEmpty()) { return Name; }
	Name = Asset.AssetName.ToString();
	Name.RemoveFromStart(TEXT("SM_"), ESearchCase::IgnoreCase);
	Name.ReplaceInline(TEXT("_"), TEXT(" "), ESearchCase::CaseSensitive);
	return Name;
}

void TeskuMenus::SelectAllWithMesh(const TWeakObjectPtr<UStaticMesh>& Mesh)
{
	using namespace Tesku::Private::Menus;
	UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	const UStaticMesh* Shown = Mesh.Get();
	// Left before the selection is touched, so a mesh that is gone does not cost the user the
	// current selection.
	if (!World || !Shown) { return; }
	// The first false holds back the change notice, as does the third argument of SelectActor
	// below; NoteSelectionChange then tells the editor once, not once for each actor. The last
	// true there selects hidden actors too.
	GEditor->SelectNone(false, true, false);
	for (TActorIterator<AStaticMeshActor> It(World); It; ++It)
	{
		if (MeshOf(*It) == Shown) { GEditor->SelectActor(*It, true, false, true); }
	}
	GEditor->NoteSelectionChange();
}

void TeskuMenus::FindLikeActor(const FString& Label)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("actor"), Label);
	const FTeskuEnvelope Reply = RunLocal(TEXT("find_like_actor"), Params);
	// The tab opens only once the command was accepted; a refusal is shown as a notification and
	// leaves the tabs as they are.
	if (Reply.Ok())
	{
		FGlobalTabmanager::Get()->TryInvokeTab(FTeskuEditorModule::TabId);
		return;
	}
	const FString Message = TeskuUi::ErrorMessage(Reply);
	TeskuUi::Notify(FText::FromString(Message), ETeskuNotifyKind::Failure);
}

void TeskuMenus::UpdateSearchData(const TArray<FAssetData>& Assets)
{
	TArray<TSharedPtr<FJsonValue>> Paths;
	for (const FAssetData& Asset : Assets) { Paths.Add(MakeShared<FJsonValueString>(Asset.GetObjectPathString())); }
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("asset_paths"), Paths);
	RunLocal(TEXT("reindex_tesku_assets"), Params);
}

// Goes to the place code directly, not through a command. Placeholders deleted since the menu
// opened are left out, and the raw pointers are made only here, at the click.
void TeskuMenus::RetryDownloads(const TArray<TWeakObjectPtr<ATeskuPlaceholder>>& Placeholders)
{
	TArray<AActor*> Alive;
	for (const TWeakObjectPtr<ATeskuPlaceholder>& Placeholder : Placeholders)
	{
		if (ATeskuPlaceholder* Actor = Placeholder.Get()) { Alive.Add(Actor); }
	}
	TeskuPlace::RetryPlaceDrop(PendingPlaceDrops(), Alive);
}

void TeskuMenus::OpenRetexture(FName MainTabId)
{
	OpenTabOn(MainTabId, TEXT("Retexture"));
}

void TeskuMenus::ShowInTab(FName MainTabId, const FString& SearchText)
{
	// The tab is invoked before the panel is asked for, because opening it can create the panel.
	// If there is still none, the search is skipped.
	FGlobalTabmanager::Get()->TryInvokeTab(MainTabId);
	if (const TSharedPtr<STeskuPanel> Panel = STeskuPanel::Get()) { Panel->ShowInProject(SearchText); }
}

void TeskuMenus::OpenTabOn(FName MainTabId, const FString& TabName)
{
	FGlobalTabmanager::Get()->TryInvokeTab(MainTabId);
	if (const TSharedPtr<STeskuPanel> Panel = STeskuPanel::Get()) { Panel->OpenTab(TabName); }
}

// set_look, find_like_actor and reindex_tesku_assets all pass through here and so share the Local
// scope and the 120 second limit.
FTeskuEnvelope TeskuMenus::RunLocal(const TCHAR* Command, const TSharedRef<FJsonObject>& Params)
{
	using namespace Tesku::Private::Menus;
	return FTeskuCommandRegistry::Get().Execute(FName(Command), Params, ETeskuScope::Local, CommandTimeoutSeconds);
}

#undef LOCTEXT_NAMESPACE

// The context menus, built as the editor builds them on each opening: which entries a selection
// gets, their labels, and the command and parameters each entry sends.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuSchema.h"
#include "ContentBrowserMenuContexts.h"
#include "Dom/JsonObject.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Integration/TeskuMenus.h"
#include "Misc/PackageName.h"
#include "Place/TeskuPlaceholder.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Selection.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "TempFolder.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "ToolMenus.h"
#include "UI/Windows/TeskuUiCommands.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UObject/Package.h"

namespace
{
	// Builds the real menus in a headless editor and runs their actions directly, with no window.
	// Three recording handlers take the place of the commands behind the entries, so a test
	// selects something, generates a menu, clicks, and then compares Calls and Notes with the
	// exact text expected.
	class FTeskuMenusTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// The project folder and an empty asset registry are set before the editor boots. The
			// menus are reset before Register, so entries left by an earlier test cannot appear
			// next to the new ones.
			UE::Testing::SetProjectDir(Project.Path());
			UE::Testing::ResetAssetRegistry();
			UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
			UToolMenus::Get()->ResetForTesting();
			TeskuMenus::Register(TEXT("TeskuTab"));
			FTeskuCommandRegistry::Get().Reset();
			for (const TCHAR* Name : {TEXT("set_look"), TEXT("reindex_tesku_assets"), TEXT("find_like_actor")})
			{
				// Copied into a string that the handler captures by value, because the handler
				// runs long after this loop variable is gone.
				const FString Command(Name);
				// The schema takes any object, so the handler sees the parameters just as the
				// entry sent them.
				FTeskuCommandBuilder(Name)
					.Params(FTeskuSchema::AnyObject(TEXT("any")))
					.Handler([this, Command](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
						{
							// Condensed JSON has no spacing or line breaks, which lets tests
							// compare a call as one string such as set_look {"look":"Oak",...}.
							// The order of the fields is part of that comparison.
							FString Text;
							FJsonSerializer::Serialize(Params.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
							Calls.push_back(Utf8(Command) + " " + Utf8(Text));
							// The call is recorded before the refusal, so a refused find still
							// appears in Calls.
							if (Command == TEXT("find_like_actor") && bRefuseFind) { return MakeError(FTeskuError::Service(TEXT("No picture could be taken."), TEXT("no_view"))); }
							return MakeValue(MakeShared<FJsonObject>());
						})
					.Register();
			}
			// Flattens a notification into one string: its text, then " (failure)" for a failure,
			// then " +buttons" if it has any.
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)
			{ Notes.push_back(Utf8(Text.ToString()) + (Kind == ETeskuNotifyKind::Failure ? " (failure)" : "") + (Buttons.IsEmpty() ? "" : " +buttons")); };
		}

		void TearDown() override
		{
			// The hook and the command handlers hold this fixture's pointer, so both go before
			// anything else is taken down. Packages are unloaded after the editor has shut down,
			// which lets the next test create meshes under the same names.
			TeskuUi::NotifyHook = nullptr;
			FTeskuCommandRegistry::Get().Reset();
			UToolMenus::Get()->ResetForTesting();
			UE::Editor::Shutdown();
			UE::Testing::UnloadPackages();
			UE::Testing::ResetInMemoryPackages();
			UE::Testing::ResetProjectDir();
		}

		UWorld* World() const { return GEditor->GetEditorWorldContext().World(); }

		/** A mesh at /Game/Tesku/T/<Name>, with the service's record and those looks when Looks is given. */
		static UStaticMesh* Mesh(const TCHAR* Name, std::vector<const char*> Looks = {}, bool bRecord = true, const TCHAR* ActiveLook = TEXT(""))
		{
			// Package and asset share the name, so SM_Barrel gets the path
			// /Game/Tesku/T/SM_Barrel.SM_Barrel that the expected calls contain. RF_Standalone
			// keeps the mesh from being garbage collected while nothing refers to it.
			UStaticMesh* Made = NewObject<UStaticMesh>(CreatePackage(*(FString(TEXT("/Game/Tesku/T/")) + Name)), Name, RF_Public | RF_Standalone);
			// bRecord alone decides whether there is a record. An empty Looks list with bRecord
			// set still gives a service mesh, only one without looks.
			if (!bRecord) { return Made; }
			UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Made, NAME_None, RF_Public);
			for (const char* Look : Looks)
			{
				FTeskuLook Entry;
				Entry.Name = UTF8_TO_TCHAR(Look);
				Record->Looks.Add(Entry);
			}
			Record->ActiveLook = ActiveLook;
			Made->AddAssetUserData(Record);
			return Made;
		}

		// Puts the asset data together by hand, so a test picks the tags itself and they need not
		// agree with the record on the mesh.
		static FAssetData Data(const UStaticMesh* Of, TMap<FName, FString> Tags)
		{
			const FString Package = Of->GetOutermost()->GetName();
			return FAssetData(FName(*Package), FName(*FPackageName::GetLongPackagePath(Package)), Of->GetFName(),
				FTopLevelAssetPath(TEXT("/Script/Engine"), TEXT("StaticMesh")), MoveTemp(Tags));
		}

		// The asset id tag marks an asset as the service's. The name tag is left out entirely when
		// no name is given, so that code reading it meets a missing tag and not an empty one.
		static TMap<FName, FString> Tesku(const TCHAR* Name = nullptr)
		{
			TMap<FName, FString> Tags = {{TEXT("TeskuAssetId"), TEXT("a1")}};
			if (Name) { Tags.Add(TEXT("TeskuName"), Name); }
			return Tags;
		}

		// The label is not just for reading: find_like_actor sends it as its parameter, while
		// set_look sends actor path names.
		AStaticMeshActor* Place(UStaticMesh* Shown, const TCHAR* Label)
		{
			AStaticMeshActor* Actor = World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
			Actor->SetActorLabel(Label);
			Actor->GetStaticMeshComponent()->SetStaticMesh(Shown);
			return Actor;
		}

		static void Select(const TArray<AActor*>& Actors)
		{
			// Clears the old selection first, so the result is exactly the given actors. The last
			// argument of SelectActor allows hidden actors to be selected too, and neither call
			// sends a selection notification.
			GEditor->SelectNone(false, true, false);
			for (AActor* Actor : Actors) { GEditor->SelectActor(Actor, true, false, true); }
		}

		// The selection travels in the context object, as it does from the Content Browser. The
		// menu is generated anew on each call, so its entries reflect just these assets.
		TSharedPtr<UToolMenu> ContentBrowserMenu(const TArray<FAssetData>& Selected)
		{
			UContentBrowserAssetContextMenuContext* Context = NewObject<UContentBrowserAssetContextMenuContext>();
			Context->SelectedAssets = Selected;
			return UToolMenus::Get()->GenerateMenu(TEXT("ContentBrowser.AssetContextMenu.StaticMesh"), FToolMenuContext(Context));
		}

		// The context is empty here because the actor entries follow the editor's own selection;
		// call Select first.
		static TSharedPtr<UToolMenu> ActorMenu() { return UToolMenus::Get()->GenerateMenu(TEXT("LevelEditor.ActorContextMenu"), FToolMenuContext()); }

		/** The entries of the "Tesku" section: name and label; empty when there is no such section. */
		static std::vector<std::string> Entries(const TSharedPtr<UToolMenu>& Menu)
		{
			std::vector<std::string> Out;
			FToolMenuSection* Section = Menu.IsValid() ? Menu->FindSection(TEXT("Tesku")) : nullptr;
			if (!Section) { return Out; }
			for (const FToolMenuEntry& Entry : Section->Blocks) { Out.push_back(Utf8(Entry.Name.ToString()) + ": " + Utf8(Entry.Label.Get().ToString())); }
			return Out;
		}

		// Stops the run if the entry is missing. The reference points into the menu, so a menu
		// created within the call can be used only until the end of that statement.
		static FToolMenuEntry& Entry(const TSharedPtr<UToolMenu>& Menu, const TCHAR* Name)
		{
			FToolMenuEntry* Found = Menu->FindSection(TEXT("Tesku"))->FindEntry(Name);
			check(Found);
			return *Found;
		}

		static void Click(const TSharedPtr<UToolMenu>& Menu, const TCHAR* Name)
		{
			// An unbound CanExecuteAction counts as enabled, as it does in Slate. The expectation
			// reports a disabled entry but does not stop the action from running.
			const FUIAction Action = Entry(Menu, Name).Action.Resolve(Menu->Context);
			EXPECT_TRUE(!Action.CanExecuteAction.IsBound() || Action.CanExecuteAction.Execute()) << Utf8(Name);
			Action.ExecuteAction.ExecuteIfBound();
		}

		/** The looks submenu as it opens: its entries with "*" before the chosen one. */
		static std::vector<std::string> Looks(const TSharedPtr<UToolMenu>& Menu, TSharedPtr<UToolMenu>* OutSubMenu = nullptr)
		{
			FToolMenuEntry& SwitchLook = Entry(Menu, TEXT("TeskuSwitchLook"));
			EXPECT_FALSE(SwitchLook.bOpenSubMenuOnClick);
			// Opening a submenu means running its delegate on an empty menu, which is done here by
			// hand. Nothing is shown, yet the entries are the ones a user would get.
			const TSharedRef<UToolMenu> SubMenu = MakeShared<UToolMenu>();
			SwitchLook.SubMenu.Execute(&SubMenu.Get());
			EXPECT_TRUE(SubMenu->bShouldCloseWindowAfterMenuSelection);
			std::vector<std::string> Out;
			FToolMenuSection* Section = SubMenu->FindSection(TEXT("TeskuLooks"));
			if (!Section) { return Out; }
			EXPECT_TRUE(Section->Label.Get().IsEmpty());
			for (const FToolMenuEntry& Look : Section->Blocks)
			{
				EXPECT_EQ(Look.UserInterfaceActionType, EUserInterfaceActionType::RadioButton);
				const FUIAction Action = Look.Action.Resolve(SubMenu->Context);
				// An entry with no check state bound counts as not chosen.
				const bool bChosen = Action.GetActionCheckState.IsBound() && Action.GetActionCheckState.Execute() == ECheckBoxState::Checked;
				Out.push_back((bChosen ? "*" : "") + Utf8(Look.Label.Get().ToString()));
			}
			// Handed out so that the caller can run an entry later with ChooseLook. It stays unset
			// when the looks section is missing, because the function has returned by then.
			if (OutSubMenu) { *OutSubMenu = SubMenu; }
			return Out;
		}

		// Finds the entry by the look's own name, which is also the entry's name. It needs a
		// submenu that Looks has filled.
		static void ChooseLook(const TSharedPtr<UToolMenu>& SubMenu, const TCHAR* Look)
		{
			SubMenu->FindSection(TEXT("TeskuLooks"))->FindEntry(Look)->Action.Resolve(SubMenu->Context).ExecuteAction.ExecuteIfBound();
		}

		FTempFolder Project;
		std::vector<std::string> Calls;
		std::vector<std::string> Notes;
		bool bRefuseFind = false;
	};
}

TEST_F(FTeskuMenusTest, ContentBrowserEntriesFollowTheSelection)
{
	UStaticMesh* Chair = Mesh(TEXT("SM_Office_Chair_02"));
	UStaticMesh* Barrel = Mesh(TEXT("SM_Barrel"), {"Oak", "Steel"});
	UStaticMesh* Plain = Mesh(TEXT("SM_Plain"), {}, false);
	struct FCase
	{
		const char* Name;
		TArray<FAssetData> Selected;
		std::vector<std::string> Entries;
	};
	// Only service meshes count. Chair with Plain is therefore one mesh and gets "Show in Tesku
	// tab", while Chair with Barrel is two and loses both that entry and the look switch. The look
	// switch also needs a mesh that has looks.
	const FCase Cases[] = {
		{"two service meshes", {Data(Chair, Tesku()), Data(Barrel, Tesku())},
			{"TeskuRetexture: Retexture with Tesku", "TeskuReindex: Update Tesku search data"}},
		{"one mesh without looks", {Data(Chair, Tesku()), Data(Plain, {})},
			{"TeskuRetexture: Retexture with Tesku", "TeskuShow: Show in Tesku tab", "TeskuReindex: Update Tesku search data"}},
		{"one mesh with looks", {Data(Barrel, Tesku())},
			{"TeskuRetexture: Retexture with Tesku", "TeskuSwitchLook: Switch default look", "TeskuShow: Show in Tesku tab", "TeskuReindex: Update Tesku search data"}},
		{"nothing of the service's", {Data(Plain, {})}, {}},
		{"nothing selected", {}, {}},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Entries(ContentBrowserMenu(Case.Selected)), Case.Entries) << Case.Name; }
	EXPECT_EQ(Utf8(ContentBrowserMenu({Data(Chair, Tesku())})->FindSection(TEXT("Tesku"))->Label.Get().ToString()), "Tesku");
	// A menu opened without any context object gets no section, the same as an empty selection.
	EXPECT_EQ(Entries(UToolMenus::Get()->GenerateMenu(TEXT("ContentBrowser.AssetContextMenu.StaticMesh"), FToolMenuContext())), std::vector<std::string>{});

	const TSharedPtr<UToolMenu> Both = ContentBrowserMenu({Data(Chair, Tesku()), Data(Barrel, Tesku())});
	Click(Both, TEXT("TeskuReindex"));
	// Both assets go out in a single command, in the order they were selected.
	EXPECT_EQ(Calls, (std::vector<std::string>{
		R"(reindex_tesku_assets {"asset_paths":["/Game/Tesku/T/SM_Office_Chair_02.SM_Office_Chair_02","/Game/Tesku/T/SM_Barrel.SM_Barrel"]})"}));
	EXPECT_EQ(Utf8(Entry(Both, TEXT("TeskuRetexture")).Icon.Get().GetStyleName().ToString()), "Tesku.Icon.create_wand");
	EXPECT_EQ(Utf8(Entry(Both, TEXT("TeskuReindex")).Icon.Get().GetStyleName().ToString()), "Icons.Refresh");
}

TEST_F(FTeskuMenusTest, TheAssetsLooksSubmenuChoosesTheDefaultLook)
{
	struct FCase
	{
		const TCHAR* ActiveLook;
		std::vector<std::string> Looks;
	};
	// "Original" comes first in the list although it is not among the mesh's looks, and it is the
	// chosen one while ActiveLook is empty. The stored "steel" marks "Steel", so letter case is
	// ignored.
	const FCase Cases[] = {
		{TEXT(""), {"*Original", "Oak", "Steel"}},
		{TEXT("steel"), {"Original", "Oak", "*Steel"}},
	};
	int32 Made = 0;
	for (const FCase& Case : Cases)
	{
		// The counter gives each case its own mesh, SM_Barrel_0 and then SM_Barrel_1, so the
		// second does not reuse the first one's package and object name.
		UStaticMesh* Barrel = Mesh(*FString::Printf(TEXT("SM_Barrel_%d"), Made++), {"Oak", "Steel"}, true, Case.ActiveLook);
		EXPECT_EQ(Looks(ContentBrowserMenu({Data(Barrel, Tesku())})), Case.Looks) << Utf8(Case.ActiveLook);
	}
	UStaticMesh* Barrel = Mesh(TEXT("SM_Barrel"), {"Oak"});
	TSharedPtr<UToolMenu> SubMenu;
	// Called only for the submenu it hands out.
	Looks(ContentBrowserMenu({Data(Barrel, Tesku())}), &SubMenu);
	ChooseLook(SubMenu, TEXT("Oak"));
	// From an asset the command carries asset_path, which changes the default look. The actor menu
	// sends a list of actors under "actors" instead.
	EXPECT_EQ(Calls, (std::vector<std::string>{R"(set_look {"look":"Oak","asset_path":"/Game/Tesku/T/SM_Barrel.SM_Barrel"})"}));
}

TEST_F(FTeskuMenusTest, ShowInTabSearchesByTheNameTagOrTheAssetName)
{
	// Without a name tag, a leading SM_ is dropped in either letter case and underscores become
	// spaces: SM_Office_Chair_02 gives "Office Chair 02". An SM_ further in stays, as "Crate SM A"
	// shows. A name tag is used as it is, underscore included.
	const char* const Cases[][3] = {
		{"SM_Office_Chair_02", "", "Office Chair 02"},
		{"sm_chair", "", "chair"},
		{"SM_Lamp", "Desk Lamp_2", "Desk Lamp_2"},
		{"Crate_SM_A", "", "Crate SM A"},
	};
	for (const auto& [Name, Tag, Search] : Cases)
	{
		const FString AssetName(UTF8_TO_TCHAR(Name));
		// An empty cell in the table means no name tag at all, not a tag with empty text.
		TMap<FName, FString> Tags = Tesku(*Tag ? UTF8_TO_TCHAR(Tag) : nullptr);
		const FAssetData Asset(FName(*(TEXT("/Game/T/") + AssetName)), FName(TEXT("/Game/T")), FName(*AssetName), FTopLevelAssetPath(TEXT("/Script/Engine"), TEXT("StaticMesh")), Tags);
		EXPECT_EQ(Utf8(TeskuMenus::SearchTextOf(Asset)), Search) << Name;
	}
}

TEST_F(FTeskuMenusTest, MeshActorEntriesAndTheirCommands)
{
	UStaticMesh* Barrel = Mesh(TEXT("SM_Barrel"), {"Oak", "Steel"});
	UStaticMesh* Crate = Mesh(TEXT("SM_Crate"), {"Pine"});
	UStaticMesh* Plain = Mesh(TEXT("SM_Plain"), {}, false);
	AStaticMeshActor* First = Place(Barrel, TEXT("Barrel A"));
	AStaticMeshActor* Second = Place(Barrel, TEXT("Barrel B"));
	AStaticMeshActor* Other = Place(Crate, TEXT("Crate"));
	AStaticMeshActor* Hidden = Place(Barrel, TEXT("Barrel Hidden"));
	// Hidden only in the editor, to show later that "Select all" finds it as well.
	Hidden->SetIsTemporarilyHiddenInEditor(true);
	AStaticMeshActor* Untagged = Place(Plain, TEXT("Plain"));

	Select({First, Second});
	const TSharedPtr<UToolMenu> Same = ActorMenu();
	const std::vector<std::string> MeshEntries = {"TeskuSwitchLook: Switch look", "TeskuRetexture: Retexture with Tesku",
		"TeskuSelectAll: Select all actors of this Tesku asset"};
	// Service meshes are blockouts too: the actor builders' entries share the one section.
	std::vector<std::string> WithReplace = MeshEntries;
	WithReplace.push_back("TeskuReplaceBlockouts: Replace with Tesku assets (2)...");
	EXPECT_EQ(Entries(Same), WithReplace);
	TSharedPtr<UToolMenu> SubMenu;
	// The two looks of the barrel and "Original" make three.
	EXPECT_EQ(Looks(Same, &SubMenu).size(), 3u);
	ChooseLook(SubMenu, TEXT("Steel"));
	ASSERT_EQ(Calls.size(), 1u);
	// Actors are sent by path name, in selection order, and not by their labels.
	EXPECT_EQ(Calls[0], "set_look {\"look\":\"Steel\",\"actors\":[\"" + Utf8(First->GetPathName()) + "\",\"" + Utf8(Second->GetPathName()) + "\"]}");

	// Actors destroyed since the menu opened are left out.
	World()->DestroyActor(Second);
	// The submenu is the one opened before the actor was destroyed, so the list of actors has to
	// be checked when the entry is clicked, not only when the menu is built.
	ChooseLook(SubMenu, TEXT("Oak"));
	EXPECT_EQ(Calls[1], "set_look {\"look\":\"Oak\",\"actors\":[\"" + Utf8(First->GetPathName()) + "\"]}");

	// Select all takes every actor of the mesh, hidden ones too, and drops the rest of the selection.
	Select({First, Other});
	// Barrel and crate are different assets, so there is no common list of looks to switch.
	// "Select all" still appears but is disabled, because it would not know which asset to take.
	const TSharedPtr<UToolMenu> Mixed = ActorMenu();
	EXPECT_EQ(Entries(Mixed), (std::vector<std::string>{"TeskuRetexture: Retexture with Tesku", "TeskuSelectAll: Select all actors of this Tesku asset",
								 "TeskuReplaceBlockouts: Replace with Tesku assets (2)..."}));
	const FUIAction SelectAll = Entry(Mixed, TEXT("TeskuSelectAll")).Action.Resolve(Mixed->Context);
	ASSERT_TRUE(SelectAll.CanExecuteAction.IsBound());
	EXPECT_FALSE(SelectAll.CanExecuteAction.Execute());

	// The plain actor does not count as a second asset, so "Select all" is enabled for the barrel.
	// Of the other barrels, Second is destroyed by now and Hidden remains; the plain actor drops
	// out of the selection.
	Select({First, Untagged});
	Click(ActorMenu(), TEXT("TeskuSelectAll"));
	TArray<AActor*> Selected;
	GEditor->GetSelectedActors()->GetSelectedObjects<AActor>(Selected);
	EXPECT_EQ(Selected, (TArray<AActor*>{First, Hidden}));

	Select({Untagged});
	EXPECT_EQ(Entries(ActorMenu()), (std::vector<std::string>{"TeskuReplaceBlockouts: Replace with Tesku assets (1)...", "TeskuFindLike: Find in Tesku like this"}));
}

TEST_F(FTeskuMenusTest, BlockoutAndPlaceholderEntries)
{
	UStaticMesh* Plain = Mesh(TEXT("SM_Plain"), {}, false);
	AStaticMeshActor* Table = Place(Plain, TEXT("Table"));
	AStaticMeshActor* Chair = Place(Plain, TEXT("Chair_02"));
	ATeskuPlaceholder* Blockout = World()->SpawnActor<ATeskuPlaceholder>(FVector::ZeroVector, FRotator::ZeroRotator);
	ATeskuPlaceholder* Waiting = World()->SpawnActor<ATeskuPlaceholder>(FVector::ZeroVector, FRotator::ZeroRotator);
	// A placeholder with an asset id is waiting for a download and is no longer a blockout.
	// Setting bFailed as well turns it into one that can be retried. The one above has no id and
	// stays a blockout.
	Waiting->AssetId = TEXT("a1");
	ATeskuPlaceholder* Failed = World()->SpawnActor<ATeskuPlaceholder>(FVector::ZeroVector, FRotator::ZeroRotator);
	Failed->AssetId = TEXT("a2");
	Failed->bFailed = true;
	struct FCase
	{
		const char* Name;
		TArray<AActor*> Selected;
		std::vector<std::string> Entries;
	};
	// "Find in Tesku like this" needs a single plain mesh actor: two blockouts do not get it, and
	// neither does a placeholder blockout. The number in the replace label is the count of
	// selected blockouts.
	const FCase Cases[] = {
		{"two blockouts", {Table, Chair}, {"TeskuReplaceBlockouts: Replace with Tesku assets (2)..."}},
		{"one placeholder blockout", {Blockout}, {"TeskuReplaceBlockouts: Replace with Tesku assets (1)..."}},
		{"one plain blockout", {Table}, {"TeskuReplaceBlockouts: Replace with Tesku assets (1)...", "TeskuFindLike: Find in Tesku like this"}},
		{"a placeholder still downloading", {Waiting}, {}},
		{"a failed placeholder", {Failed}, {"TeskuRetryDownload: Retry Tesku download"}},
		{"nothing", {}, {}},
	};
	for (const FCase& Case : Cases)
	{
		Select(Case.Selected);
		EXPECT_EQ(Entries(ActorMenu()), Case.Entries) << Case.Name;
	}

	Select({Table});
	const TSharedPtr<UToolMenu> Menu = ActorMenu();
	Click(Menu, TEXT("TeskuFindLike"));
	EXPECT_EQ(Calls, (std::vector<std::string>{R"(find_like_actor {"actor":"Table"})"}));
	EXPECT_TRUE(Notes.empty());
	// The handler reads this flag on each call, so the same menu can be clicked again and be
	// refused this time. A success stays silent; a refusal shows the command's own message as a
	// failure note without buttons.
	bRefuseFind = true;
	Click(Menu, TEXT("TeskuFindLike"));
	EXPECT_EQ(Notes, (std::vector<std::string>{"No picture could be taken. (failure)"}));
}

TEST_F(FTeskuMenusTest, TheReplaceEntryShowsTheKeyboardChordWhenTheSetIsRegistered)
{
	Select({Place(Mesh(TEXT("SM_Plain"), {}, false), TEXT("Table"))});
	// The chord text comes from the registered command set, so it is empty before Register. The
	// menu is generated again afterwards to pick the chord up.
	EXPECT_TRUE(Entry(ActorMenu(), TEXT("TeskuReplaceBlockouts")).InputBindingLabel.Get().IsEmpty());
	FTeskuUiCommands::Register();
	EXPECT_FALSE(Entry(ActorMenu(), TEXT("TeskuReplaceBlockouts")).InputBindingLabel.Get().IsEmpty());
	// TearDown does not unregister the set, so it is done here to keep the chord from showing up
	// in later tests.
	FTeskuUiCommands::Unregister();
}

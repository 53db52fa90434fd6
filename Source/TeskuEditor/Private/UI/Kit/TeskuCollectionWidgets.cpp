// The collection menus, the name popup and the delete question. Menus read the collections and
// the open view when they are built and copy what each entry sends, so a later change of the
// panel's selection or of the cache does not change what an open menu does.
#include "UI/Kit/TeskuLibraryWidgets.h"

#include "Api/TeskuProjectModel.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Services/TeskuLibraryService.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "Widgets/Input/STextEntryPopup.h"
#include "Widgets/SWindow.h"

#define LOCTEXT_NAMESPACE "TeskuLibraryWidgets"

namespace Tesku::Private::CollectionWidgets
{
	FSlateIcon AppIcon(const TCHAR* Name)
	{
		return FSlateIcon(FAppStyle::GetAppStyleSetName(), FName(Name));
	}

	FText AccountSentence()
	{
		return LOCTEXT("NewTip", "Collections live in your Tesku account: the Tesku web site shows them too.");
	}

	/** The open view when it is a collection. */
	const FTeskuProjectModel* OpenCollection()
	{
		const FTeskuProjectModel* Open = FTeskuLibraryService::Get().GetOpenProject();
		return Open && Open->IsCollection() ? Open : nullptr;
	}

	/** Only asset ids can be checked against a loaded collection; library ids never are. */
	bool HoldsAll(const FTeskuProjectModel& Collection, const FTeskuCollectionSelection& Selection)
	{
		// False here means "not known to hold them all", so the caller keeps its entry enabled.
		// Without the test for no asset ids, the loop below would run zero times and answer true
		// for an empty list.
		if (!Collection.bAssetsLoaded || Selection.LibraryAssetIds.Num() > 0 || Selection.AssetIds.Num() == 0) { return false; }
		for (const FString& Id : Selection.AssetIds)
		{
			if (!Collection.FindAsset(Id)) { return false; }
		}
		return true;
	}

	// Wraps a plain function as a menu action with no can-execute test, so an entry made with it
	// is always enabled. Entries that may be greyed out build their FUIAction themselves.
	FUIAction Run(TFunction<void()> Action)
	{
		return FUIAction(FExecuteAction::CreateLambda(MoveTemp(Action)));
	}
}

void TeskuLibraryWidgets::SetIdsField(FJsonObject& Object, const FString& Key, const TArray<FString>& Ids)
{
	if (Ids.Num() == 0) { return; }
	TArray<TSharedPtr<FJsonValue>> Values;
	for (const FString& Id : Ids) { Values.Add(MakeShared<FJsonValueString>(Id)); }
	Object.SetArrayField(Key, Values);
}

bool TeskuLibraryWidgets::RunCollectionCommand(const FString& Command, TSharedPtr<FJsonObject> Params)
{
	// A null Params becomes an empty object, so a command without parameters can be run by passing
	// nullptr.
	if (!Params.IsValid()) { Params = MakeShared<FJsonObject>(); }
	const FTeskuEnvelope Reply = FTeskuCommandRegistry::Get().Execute(FName(*Command), Params, ETeskuScope::Local, 120.0);
	if (Reply.Ok()) { return true; }
	// The menu and popup actions in this file ignore the returned bool, so this notification is
	// the one sign of failure their user gets.
	TeskuUi::Notify(FText::FromString(TeskuUi::ErrorMessage(Reply, Command)), ETeskuNotifyKind::Failure);
	return false;
}

// Trims the name but does not refuse a blank one; on the menu's path ShowNamePopup has already
// dropped blanks. With an empty selection neither id field is written and the name goes out alone.
bool TeskuLibraryWidgets::SendCreateCollection(const FString& Name, const FTeskuCollectionSelection& Selection)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("name"), Name.TrimStartAndEnd());
	SetIdsField(*Params, TEXT("asset_ids"), Selection.AssetIds);
	SetIdsField(*Params, TEXT("library_asset_ids"), Selection.LibraryAssetIds);
	return RunCollectionCommand(TEXT("create_collection"), Params);
}

// The two kinds of id travel in separate fields and must not be mixed: service ids under
// asset_ids, library ids under library_asset_ids. A selection may fill both, and a list that is
// empty leaves its field out.
bool TeskuLibraryWidgets::SendAddToCollection(const FString& CollectionId, const FTeskuCollectionSelection& Selection)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("collection_id"), CollectionId);
	SetIdsField(*Params, TEXT("asset_ids"), Selection.AssetIds);
	SetIdsField(*Params, TEXT("library_asset_ids"), Selection.LibraryAssetIds);
	return RunCollectionCommand(TEXT("add_to_collection"), Params);
}

// Takes the same fields as SendAddToCollection. It does not check first whether the collection
// holds the assets.
bool TeskuLibraryWidgets::SendRemoveFromCollection(const FString& CollectionId, const FTeskuCollectionSelection& Selection)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("collection_id"), CollectionId);
	SetIdsField(*Params, TEXT("asset_ids"), Selection.AssetIds);
	SetIdsField(*Params, TEXT("library_asset_ids"), Selection.LibraryAssetIds);
	return RunCollectionCommand(TEXT("remove_from_collection"), Params);
}

// Names from the popup arrive trimmed already; the trim here covers callers that come another way.
// A blank name is not stopped here.
bool TeskuLibraryWidgets::SendRenameCollection(const FString& CollectionId, const FString& Name)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("collection_id"), CollectionId);
	Params->SetStringField(TEXT("name"), Name.TrimStartAndEnd());
	return RunCollectionCommand(TEXT("rename_collection"), Params);
}

// Returns as soon as the popup is pushed, and the name arrives later through OnName. Whatever
// OnName captures must therefore be held by value, as both prompts below do.
void TeskuLibraryWidgets::ShowNamePopup(const FText& Label, const FString& DefaultText, TFunction<void(const FString&)> OnName)
{
	// FSlateApplication::Get() may only be called once Slate is running, so this test has to
	// precede it.
	if (!FSlateApplication::IsInitialized()) { return; }
	FSlateApplication& App = FSlateApplication::Get();
	const TSharedPtr<SWindow> Window = App.GetActiveTopLevelWindow();
	// The popup is pushed as a menu of this window and cannot be shown without one. The caller is
	// not told, and OnName is then never called.
	if (!Window.IsValid()) { return; }
	const TSharedRef<STextEntryPopup> Popup = SNew(STextEntryPopup)
		.Label(Label)
		.DefaultText(FText::FromString(DefaultText))
		.MaxWidth(320.0f)
		.OnTextCommitted_Lambda([OnName](const FText& Text, ETextCommit::Type How)
		{
			// A focus that merely moves away keeps the popup open and sends nothing.
			if (How != ETextCommit::OnEnter && How != ETextCommit::OnCleared) { return; }
			// The name is copied out before the menus close, so it does not depend on text that
			// belongs to the popup.
			const FString Name = Text.ToString().TrimStartAndEnd();
			// Dismissing comes before OnName, so the command runs, and any failure notification
			// appears, after the menus were told to close.
			if (FSlateApplication::IsInitialized()) { FSlateApplication::Get().DismissAllMenus(); }
			// Escape arrives as OnCleared and gets this far only to close the menus. Enter on a
			// blank name does the same: the popup goes away and nothing is sent.
			if (How == ETextCommit::OnEnter && !Name.IsEmpty() && OnName) { OnName(Name); }
		});
	// The popup is pushed before its text box is focused, because a widget can take the keyboard
	// focus only once it is part of a window. The user can then type without clicking first.
	App.PushMenu(Window.ToSharedRef(), Popup, App.GetCursorPos(), true);
	Popup->FocusDefaultWidget();
}

void TeskuLibraryWidgets::PromptNewCollection(const FTeskuCollectionSelection& Selection)
{
	// The plural form follows the count: 1 gives "New collection with 1 asset", 3 gives "New
	// collection with 3 assets". Num() adds both kinds of id.
	const FText Label = Selection.IsEmpty() ? LOCTEXT("NewName", "New collection")
		: FText::Format(LOCTEXT("NewNameWith", "New collection with {0} {0}|plural(one=asset,other=assets)"), FFormatArgumentValue(Selection.Num()));
	ShowNamePopup(Label, FString(), [Selection](const FString& Name) { SendCreateCollection(Name, Selection); });
}

void TeskuLibraryWidgets::PromptRenameCollection(const FString& CollectionId, const FString& Name)
{
	// The popup opens with the current name filled in. Pressing Enter without a change still sends
	// the rename, as the old and new names are not compared.
	ShowNamePopup(LOCTEXT("RenameLabel", "Collection name"), Name, [CollectionId](const FString& NewName) { SendRenameCollection(CollectionId, NewName); });
}

void TeskuLibraryWidgets::ConfirmDeleteCollection(const FString& CollectionId, const FString& Name)
{
	const FText Message = FText::Format(LOCTEXT("DeleteAsk", "Delete the collection \"{0}\"? Its assets stay in your Tesku library and in this project."),
		FText::FromString(Name));
	// Confirm hands back the answer directly, so the command below runs within this same call. Any
	// answer other than Yes, not just No, ends here.
	if (TeskuUi::Confirm(LOCTEXT("DeleteTitle", "Delete collection"), Message, EAppMsgType::YesNo) != EAppReturnType::Yes) { return; }
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("collection_id"), CollectionId);
	RunCollectionCommand(TEXT("delete_collection"), Params);
}

// Opens and closes its own section, so it can be called on a builder that already holds other
// sections. The new-collection entry is there in every case; rename and delete depend on the open
// view.
void TeskuLibraryWidgets::FillCollectionsMenu(FMenuBuilder& Menu, const FTeskuCollectionSelection& Selection)
{
	using namespace Tesku::Private::CollectionWidgets;
	Menu.BeginSection(TEXT("TeskuCollections"), LOCTEXT("Collections", "Collections"));
	const FText NewLabel = Selection.IsEmpty() ? LOCTEXT("New", "New collection...")
		: FText::Format(LOCTEXT("NewSel", "New collection with the {0} selected"), FText::AsNumber(Selection.Num()));
	Menu.AddMenuEntry(NewLabel, AccountSentence(), AppIcon(TEXT("Icons.Plus")), Run([Selection]() { PromptNewCollection(Selection); }));
	if (const FTeskuProjectModel* Open = OpenCollection())
	{
		// The actions run later, when the user clicks, so they capture these strings. Capturing
		// Open would leave them with a raw pointer whose lifetime the menu does not control.
		const FString Id = Open->Id;
		const FString Name = Open->Name;
		Menu.AddMenuEntry(LOCTEXT("Rename", "Rename this collection..."), FText::GetEmpty(), AppIcon(TEXT("Icons.Edit")),
			Run([Id, Name]() { PromptRenameCollection(Id, Name); }));
		Menu.AddMenuEntry(LOCTEXT("Delete", "Delete this collection"), LOCTEXT("DeleteTip", "The assets stay in your library and in this project"),
			AppIcon(TEXT("Icons.Delete")), Run([Id, Name]() { ConfirmDeleteCollection(Id, Name); }));
	}
	Menu.EndSection();
}

TSharedRef<SWidget> TeskuLibraryWidgets::MakeCollectionsMenu(const FTeskuCollectionSelection& Selection)
{
	// True closes the menu once an entry is chosen. There is no command list, as each entry
	// carries its own action.
	FMenuBuilder Menu(true, nullptr);
	FillCollectionsMenu(Menu, Selection);
	return Menu.MakeWidget();
}

void TeskuLibraryWidgets::AddCollectionMenuEntries(FMenuBuilder& Menu, const FTeskuCollectionSelection& Selection)
{
	using namespace Tesku::Private::CollectionWidgets;
	// Leaving before BeginSection keeps it paired with EndSection and avoids a heading with
	// nothing under it.
	if (Selection.IsEmpty()) { return; }
	Menu.BeginSection(TEXT("TeskuCollections"), LOCTEXT("Collections", "Collections"));
	// The submenu is filled when it is opened, not here. Its list of collections is therefore read
	// at that moment, while the selection is the one copied when the parent menu was built.
	Menu.AddSubMenu(LOCTEXT("AddTo", "Add to collection"), LOCTEXT("AddToTip", "Collections live in your Tesku account: the Tesku web site shows them too."),
		FNewMenuDelegate::CreateLambda([Selection](FMenuBuilder& Sub) { BuildAddToCollectionMenu(Sub, Selection); }), false, AppIcon(TEXT("Icons.Star")));
	// Removal needs a collection to remove from, so the entry appears only while the open view is
	// one. It is not checked whether the selected assets are in it.
	if (const FTeskuProjectModel* Open = OpenCollection())
	{
		const FString Id = Open->Id;
		Menu.AddMenuEntry(FText::Format(LOCTEXT("RemoveFrom", "Remove from {0}"), FText::FromString(Open->Name)),
			LOCTEXT("RemoveFromTip", "Take them out of this collection; they stay in the library and in this project"), AppIcon(TEXT("Icons.Delete")),
			Run([Id, Selection]() { SendRemoveFromCollection(Id, Selection); }));
	}
	Menu.EndSection();
}

void TeskuLibraryWidgets::BuildAddToCollectionMenu(FMenuBuilder& Menu, const FTeskuCollectionSelection& Selection)
{
	using namespace Tesku::Private::CollectionWidgets;
	for (const FTeskuProjectModel* Collection : FTeskuLibraryService::Get().Collections())
	{
		if (!Collection) { continue; }
		const FString Id = Collection->Id;
		// Worked out once per collection when the submenu is built, and not again while it stays
		// open. Two service ids both found in a loaded collection give true; adding one library id
		// to that selection gives false, and the entry stays enabled.
		const bool bAlreadyIn = HoldsAll(*Collection, Selection);
		// A collection that already holds everything is still listed, but greyed out with a tip
		// that says why, rather than left out.
		Menu.AddMenuEntry(FText::FromString(Collection->Name), bAlreadyIn ? LOCTEXT("AlreadyIn", "Already in this collection") : FText::GetEmpty(),
			AppIcon(TEXT("Icons.Star")),
			FUIAction(FExecuteAction::CreateLambda([Id, Selection]() { SendAddToCollection(Id, Selection); }),
				FCanExecuteAction::CreateLambda([bAlreadyIn]() { return !bAlreadyIn; })));
	}
	// These last lines stand outside the loop, so a new collection can be made even when there are
	// none to list.
	Menu.AddMenuSeparator();
	Menu.AddMenuEntry(LOCTEXT("NewWith", "New collection..."), LOCTEXT("NewWithTip", "Make a collection with these assets in it"), AppIcon(TEXT("Icons.Plus")),
		Run([Selection]() { PromptNewCollection(Selection); }));
}

#undef LOCTEXT_NAMESPACE

// TeskuLibraryWidgets: the widgets the library panels share: the tile scale with its slider, the
// transfer overlay and badge (their own headers), the filter chips and the collection menus with
// their prompts. They keep no state of their own: the panels pass theirs in, and every change goes
// out as a named command.
#pragma once

#include "CoreMinimal.h"
#include "UI/Kit/TeskuChipFacts.h"
#include "UI/Kit/TeskuCollectionSelection.h"
#include "UI/Kit/TeskuTileScale.h"
#include "UI/Kit/TeskuTransferOverlay.h"

class FJsonObject;
class FMenuBuilder;
class SWidget;
struct FTeskuAssetModel;

namespace TeskuLibraryWidgets
{
	/** The asset's category, material classes and size band for the filter chips; nothing is guessed from its name. */
	TESKUEDITOR_API FTeskuChipFacts ChipFactsOf(const FTeskuAssetModel& Asset);
	/** A value token as the user reads it: "_" as spaces, a leading a-z upper-cased ("sim_ready": "Sim ready"). */
	TESKUEDITOR_API FText ChipValueLabel(const FString& Value);
	/** How many chips a row shows before its "+N more" button while it is not expanded. */
	constexpr int32 ChipsShownPerRow = 6;
	/**
	 * A column of chip rows, one per facet that has values (a lone value only while it is on), built
	 * whole; the chips' on state follows IsActive without a rebuild. Ids: "<prefix>.Chip.<key>.<value>"
	 * and "<prefix>.More.<key>".
	 */
	TESKUEDITOR_API TSharedRef<SWidget> MakeChipBar(const FString& IdPrefix, const TArray<FTeskuChipFacet>& Facets, const FTeskuChipCallbacks& Callbacks);

	/** The Collections button's menu: new, and rename and delete while a collection is open. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeCollectionsMenu(const FTeskuCollectionSelection& Selection);
	/** What MakeCollectionsMenu holds, into a menu being built. */
	TESKUEDITOR_API void FillCollectionsMenu(FMenuBuilder& Menu, const FTeskuCollectionSelection& Selection);
	/** An asset menu's Collections section (nothing for an empty selection). */
	TESKUEDITOR_API void AddCollectionMenuEntries(FMenuBuilder& Menu, const FTeskuCollectionSelection& Selection);
	/** The "Add to collection" submenu: one entry per collection, then a new one. */
	TESKUEDITOR_API void BuildAddToCollectionMenu(FMenuBuilder& Menu, const FTeskuCollectionSelection& Selection);

	TESKUEDITOR_API void PromptNewCollection(const FTeskuCollectionSelection& Selection);
	TESKUEDITOR_API void PromptRenameCollection(const FString& CollectionId, const FString& Name);
	/** Asks first; only a Yes sends delete_collection. */
	TESKUEDITOR_API void ConfirmDeleteCollection(const FString& CollectionId, const FString& Name);
	/**
	 * A one-line name popup at the mouse in the active window: Enter closes every menu and hands on
	 * the trimmed name when it is not blank; Escape closes them; nothing shows without a window.
	 */
	TESKUEDITOR_API void ShowNamePopup(const FText& Label, const FString& DefaultText, TFunction<void(const FString&)> OnName);

	TESKUEDITOR_API bool SendCreateCollection(const FString& Name, const FTeskuCollectionSelection& Selection);
	TESKUEDITOR_API bool SendAddToCollection(const FString& CollectionId, const FTeskuCollectionSelection& Selection);
	TESKUEDITOR_API bool SendRemoveFromCollection(const FString& CollectionId, const FTeskuCollectionSelection& Selection);
	TESKUEDITOR_API bool SendRenameCollection(const FString& CollectionId, const FString& Name);
	/** Runs the command; a refusal shows as a failure notification (its message, else the command's name). True when it succeeded. */
	TESKUEDITOR_API bool RunCollectionCommand(const FString& Command, TSharedPtr<FJsonObject> Params);
	/** Writes the ids as a string array under the key, and nothing at all when there are none. */
	TESKUEDITOR_API void SetIdsField(FJsonObject& Object, const FString& Key, const TArray<FString>& Ids);
}

// STeskuAssetCard: the detail card of one library asset in a small window of its own (never more
// than one: opening another asset reuses it). What it shows is one JSON record, which the
// asset_card tool answers too, so an agent reads exactly what the window shows.
#pragma once

#include "CoreMinimal.h"
#include "UI/Kit/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;
class SBox;
class SWindow;

class TESKUEDITOR_API STeskuAssetCard : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuAssetCard) {}
		SLATE_ARGUMENT(FString, AssetId)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	virtual ~STeskuAssetCard() override;

	/** Shows the asset's card, in the open card window or a new one; nothing without an application. */
	static void Open(const FString& AssetId);
	/** Closes the card window when one is open and forgets it. */
	static void Close();
	/** The asset id of the open card; empty when none is open. */
	static FString OpenAssetId();
	/** The open card and its window, for tests; null when there is none. */
	static TSharedPtr<STeskuAssetCard> GetOpenCard();
	static TSharedPtr<SWindow> GetOpenWindow();

	/** The card of the asset, as the asset_card tool answers it (TeskuLibraryTools::AssetCardJson);
	 *  null when no record knows the id. Game thread. */
	static TSharedPtr<FJsonObject> CardJson(const FString& AssetId);

	/** Controls that run a command, and those that run none. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	/** Shows another asset in this card. */
	void SetAssetId(const FString& InAssetId);
	const FString& GetAssetId() const { return AssetId; }
	/** The record the card shows; null when its asset was not found. */
	TSharedPtr<FJsonObject> GetCard() const { return Card; }

private:
	void Rebuild();
	void RunCommand(const FString& Command, const TSharedRef<FJsonObject>& Params);
	void BrowseToAsset() const;

	FString AssetId;
	TSharedPtr<FJsonObject> Card;
	TSharedPtr<SBox> Body;
	FDelegateHandle ChangeHandle;
};

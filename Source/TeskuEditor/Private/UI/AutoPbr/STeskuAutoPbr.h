// STeskuAutoPbr: the Retexture tab's "Add PBR maps" mode: the Auto PBR queue of meshes with its
// condition image, costs and buttons, and the "2D image" tab that turns one image into a PBR
// material. Every value lives in the texture state and every press is one registered command.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "Input/Reply.h"
#include "Layout/Visibility.h"
#include "Math/IntPoint.h"
#include "Styling/SlateColor.h"
#include "UI/Kit/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/Views/SListView.h"

class FJsonObject;
class ITableRow;
class STableViewBase;

/** One queued mesh as the list shows it: a snapshot of the queue item at the last refresh. */
struct FTeskuPbrRow
{
	/** The item's place in the queue when the rows were built. */
	int32 Index = 0;
	FString Label;
	/** PENDING, UPLOADING, PROCESSING, APPLYING, DONE or ERROR, as stored. */
	FString Status;
	FString Detail;
};

class TESKUEDITOR_API STeskuAutoPbr : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuAutoPbr) {}
	SLATE_END_ARGS()

	virtual ~STeskuAutoPbr() override;

	void Construct(const FArguments& InArgs);

	/** The controls that run a command, in the panel's order, and those that run none. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	/** Runs the command (local scope, 120 s); a failure is a notification and a warning; then the rows refresh. */
	void RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params);
	/** The rows made new from the queue, and the list asked to show them. */
	void RefreshRows();
	/** The active jobs not yet asked to stop: of kind image_material, else under the busy key auto_pbr. */
	static TArray<FString> ActiveJobIds(bool bMaterial);
	/** No job holds the busy key auto_pbr. */
	static bool CanEditQueue();

	int32 MeshCost() const;
	FText MeshCostText() const;
	FText SummaryText() const;
	FText ConditionSlowText() const;
	bool CanGenerate() const;
	/** The image's pixel size, read again only when the trimmed path changes (ignoring case). */
	FIntPoint ImageSize();
	int32 ImageCost();
	FText ImageCostText();
	FText ImageScaledText();
	FText ImageTargetHint();
	bool CanCreateMaterial();
	/** The colour of a status word's chip. */
	static FSlateColor StatusColor(const FString& Status);
	/** The material name box's hint: the default name the image gives, or that the name is optional. */
	static FText MaterialNameHint();
	/** The first 60 characters of a typed name, never half of a surrogate pair. */
	static FString CutMaterialName(const FString& Name);

	int32 GetActiveTab() const { return ActiveTab; }
	const TArray<TSharedPtr<FTeskuPbrRow>>& GetRows() const { return Rows; }

private:
	TSharedRef<SWidget> BuildMeshesTab();
	TSharedRef<SWidget> BuildImageTab();
	TSharedRef<ITableRow> OnGenerateRow(TSharedPtr<FTeskuPbrRow> Row, const TSharedRef<STableViewBase>& Owner) const;
	int32 CountRows(bool bWaiting) const;
	/** The image material's price for the chosen options at the image's sent size. */
	int32 OptionsCost();

	FReply OnAdd();
	FReply OnRemove();
	FReply OnClear();
	FReply OnReset();
	FReply OnGenerate();
	FReply OnCancel(bool bMaterial);
	FReply OnCreateMaterial();

	int32 ActiveTab = 0;
	TArray<TSharedPtr<FTeskuPbrRow>> Rows;
	TSharedPtr<SListView<TSharedPtr<FTeskuPbrRow>>> ListView;
	FDelegateHandle StateChangedHandle;
	FDelegateHandle JobsChangedHandle;
	FString CachedImagePath;
	FIntPoint CachedImageSize = FIntPoint(0, 0);
};

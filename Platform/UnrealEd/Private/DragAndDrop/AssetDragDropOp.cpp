/*
 * Carries dragged assets through a drag and drop, as asset data, as bare paths or as both, with an
 * optional actor factory. The shorter New overloads end in the last one, which fills the operation
 * through Init and then calls Construct. The hover text is worked out once in Init, while objects
 * are loaded only when LoadAssets is called.
 */
#include "DragAndDrop/AssetDragDropOp.h"

#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Text/STextBlock.h"

TSharedRef<FAssetDragDropOp> FAssetDragDropOp::New(const FAssetData& InAssetData, UActorFactory* ActorFactory)
{
	return New(TArray<FAssetData>({InAssetData}), TArray<FString>(), ActorFactory);
}

TSharedRef<FAssetDragDropOp> FAssetDragDropOp::New(TArray<FAssetData> InAssetData, UActorFactory* ActorFactory)
{
	return New(MoveTemp(InAssetData), TArray<FString>(), ActorFactory);
}

TSharedRef<FAssetDragDropOp> FAssetDragDropOp::New(FString InAssetPath)
{
	return New(TArray<FAssetData>(), TArray<FString>({MoveTemp(InAssetPath)}), nullptr);
}

TSharedRef<FAssetDragDropOp> FAssetDragDropOp::New(TArray<FString> InAssetPaths)
{
	return New(TArray<FAssetData>(), MoveTemp(InAssetPaths), nullptr);
}

TSharedRef<FAssetDragDropOp> FAssetDragDropOp::New(TArray<FAssetData> InAssetData, TArray<FString> InAssetPaths, UActorFactory* ActorFactory)
{
	TSharedRef<FAssetDragDropOp> Operation = MakeShareable(new FAssetDragDropOp());
	// Init has to precede Construct, which builds the cursor's decorator from the text Init sets.
	Operation->Init(MoveTemp(InAssetData), MoveTemp(InAssetPaths), ActorFactory);
	Operation->Construct();
	return Operation;
}

FAssetDragDropOp::~FAssetDragDropOp() = default;

void FAssetDragDropOp::Init(TArray<FAssetData> InAssetData, TArray<FString> InAssetPaths, UActorFactory* InActorFactory)
{
	AssetData = MoveTemp(InAssetData);
	AssetPaths = MoveTemp(InAssetPaths);
	ActorFactory = InActorFactory;
	// The text is computed from the two arrays, so they are filled first; SetupDefaults then keeps
	// it as the text to fall back to.
	CurrentHoverText = GetDecoratorText();
	SetupDefaults();
}

TArray<UObject*> FAssetDragDropOp::LoadAssets() const
{
	// Classes are no objects here: a dragged class (an actor to place) stands in as its default object.
	const FTopLevelAssetPath ClassOfClasses(FName(TEXT("/Script/CoreUObject")), FName(TEXT("Class")));
	TArray<UObject*> Objects;
	for (const FAssetData& Asset : AssetData)
	{
		if (Asset.AssetClassPath == ClassOfClasses)
		{
			// The lookup goes by the short class name and finds only classes already in memory;
			// one that is not found is left out.
			const UClass* Class = FindFirstObject<UClass>(*Asset.AssetName.ToString());
			if (UObject* Default = Class ? Class->GetDefaultObject() : nullptr) { Objects.Add(Default); }
			continue;
		}
		if (UObject* Object = Asset.GetAsset()) { Objects.Add(Object); }
	}
	return Objects;
}

FText FAssetDragDropOp::GetDecoratorText() const
{
	const int32 Total = AssetData.Num() + AssetPaths.Num();
	if (Total == 0) { return FText(); }
	const FString First = AssetData.Num() > 0 ? AssetData[0].AssetName.ToString() : AssetPaths[0];
	if (Total == 1) { return FText::FromString(First); }
	// Two assets led by Rock plus one path give a total of 3 and the text "Rock and 2 other(s)".
	return FText::FromString(FString::Printf(TEXT("%s and %d other(s)"), *First, Total - 1));
}

TSharedPtr<SWidget> FAssetDragDropOp::GetDefaultDecorator() const
{
	return FDecoratedDragDropOp::GetDefaultDecorator();
}

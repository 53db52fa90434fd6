#include "UI/STeskuSimInfo.h"

#include "Widgets/Text/STextBlock.h"

void STeskuSimInfo::Construct(const FArguments& InArgs)
{
	Object = InArgs._Object;
	bInDetailsPanel = InArgs._InDetailsPanel;
	ChildSlot[SNew(STextBlock).Text(FText::FromString(TEXT("Select a Tesku asset to see its sim-ready data.")))];
}

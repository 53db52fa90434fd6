#include "UI/STeskuBlockouts.h"

#include "Editor.h"
#include "Selection.h"
#include "Templates/Casts.h"
#include "GameFramework/Actor.h"
#include "Place/TeskuBlockouts.h"
#include "UI/TeskuUiNotify.h"

#define LOCTEXT_NAMESPACE "TeskuBlockouts"

TArray<AActor*> STeskuBlockouts::SelectedBlockouts()
{
	TArray<AActor*> Blockouts;
	if (!GEditor) { return Blockouts; }
	for (int32 Index = 0; Index < GEditor->GetSelectedActors()->Num(); ++Index)
	{
		AActor* Actor = Cast<AActor>(GEditor->GetSelectedActors()->GetSelectedObject(Index));
		if (FTeskuBlockouts::IsBlockoutActor(Actor)) { Blockouts.Add(Actor); }
	}
	return Blockouts;
}

void STeskuBlockouts::Open()
{
	if (SelectedBlockouts().IsEmpty())
	{
		TeskuUi::Notify(LOCTEXT("SelectFirst", "Select blockouts first: boxes named like Table or Chair_02, or Tesku placeholders."), 0);
		return;
	}
	// The replacement window belongs to the main panel's job views; until it is there the main
	// tab's blockout search is the way in.
}

#undef LOCTEXT_NAMESPACE

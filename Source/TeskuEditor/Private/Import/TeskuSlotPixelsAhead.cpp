#include "TeskuSlotPixelsAhead.h"

#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ITransaction.h"

TUniquePtr<FTeskuSlotPixelsAhead> FTeskuSlotPixelsAhead::Start(const FTeskuUsdAssetInfo& Info, bool bPackOrm)
{
	// The loop's passes would let other edits into an undo step that is open: the materials step makes them itself, as before.
	if (!IsInGameThread() || GUndo || Info.MaterialSlots.IsEmpty()) { return nullptr; }
	TUniquePtr<FTeskuSlotPixelsAhead> Ahead(new FTeskuSlotPixelsAhead());
	Ahead->bPackOrm = bPackOrm;
	Ahead->Made = MakeShared<FMade>();
	TArray<const FTeskuUsdMaterialSlot*> Slots;
	int64 Bytes = 0;
	for (int32 Index = 0; Index < Info.MaterialSlots.Num(); ++Index)
	{
		// The budget the materials step keeps to, in the same order.
		const int64 More = FTeskuSlotPixels::EstimateBytes(Info.MaterialSlots[Index], bPackOrm);
		if (!Slots.IsEmpty() && Bytes + More > FTeskuSlotPixels::AheadBytes) { break; }
		Bytes += More;
		Slots.Add(&Info.MaterialSlots[Index]);
		Ahead->PackageSlots.Add(Index);
	}
	Ahead->Taken.Init(false, Slots.Num());
	TOptional<FTeskuTexturePixels::FStartedWork> Started = FTeskuTexturePixels::StartOnWorker(
		FString::Printf(TEXT("Decoding the textures of %d materials"), Slots.Num()),
		[Slots, bPackOrm, Made = Ahead->Made](FTeskuJobContext* Context) -> TValueOrError<void, FTeskuError>
		{
			TValueOrError<TArray<FTeskuSlotPixels>, FTeskuError> All = FTeskuSlotPixels::MakeAll(Slots, bPackOrm, Context);
			if (All.HasError()) { return MakeError(All.StealError()); }
			Made->Pixels = All.StealValue();
			return MakeValue();
		});
	if (!Started.IsSet()) { return nullptr; }
	Ahead->Started = MoveTemp(*Started);
	return Ahead;
}

FTeskuSlotPixelsAhead::~FTeskuSlotPixelsAhead()
{
	if (bFinished || !Started.Job) { return; }
	(void)FTeskuJobManager::Get().Cancel(Started.Job->Id);
	// The worker looks at the cancel between textures; its answer comes from its own thread, so no loop pass is needed.
	while (!Started.Job->IsTerminal()) { FPlatformProcess::Sleep(0.001f); }
}

bool FTeskuSlotPixelsAhead::Covers(int32 PackageSlot, bool bInPackOrm) const
{
	const int32 Index = PackageSlots.IndexOfByKey(PackageSlot);
	return Index != INDEX_NONE && bInPackOrm == bPackOrm && !Taken[Index];
}

TValueOrError<FTeskuSlotPixels, FTeskuError> FTeskuSlotPixelsAhead::Take(int32 PackageSlot)
{
	const int32 Index = PackageSlots.IndexOfByKey(PackageSlot);
	check(Index != INDEX_NONE && !Taken[Index]);
	if (!bFinished)
	{
		bFinished = true;
		TValueOrError<void, FTeskuError> Done = FTeskuTexturePixels::FinishOnWorker(Started);
		if (Done.HasError()) { Failed = Done.StealError(); }
	}
	if (Failed.IsSet()) { return MakeError(Failed.GetValue()); }
	Taken[Index] = true;
	return MakeValue(MoveTemp(Made->Pixels[Index]));
}

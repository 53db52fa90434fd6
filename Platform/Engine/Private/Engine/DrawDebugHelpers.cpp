/*
 * Records debug lines and points in a list, where tests can read back what was asked for. Both
 * draw functions fill a record and pass it to Add, which limits the list's length; calls without a
 * world leave no record.
 */
#include "DrawDebugHelpers.h"

#include "Testing/DebugDrawTesting.h"

namespace UE::Engine::Private::DebugDraw
{
	// A game drawing every frame must not grow the record without end.
	constexpr int32 MaxRecords = 4096;

	TArray<UE::Testing::FDebugDrawRecord>& Records()
	{
		static TArray<UE::Testing::FDebugDrawRecord> Instance;
		return Instance;
	}

	void Add(const UE::Testing::FDebugDrawRecord& Record)
	{
		TArray<UE::Testing::FDebugDrawRecord>& List = Records();
		// At 4096 records the oldest goes before the new one is added, so the list holds the
		// latest draws in call order.
		if (List.Num() >= MaxRecords) { List.RemoveAt(0); }
		List.Add(Record);
	}
}

void DrawDebugLine(const UWorld* InWorld, const FVector& LineStart, const FVector& LineEnd, const FColor& Color, bool bPersistentLines, float LifeTime,
	uint8 DepthPriority, float Thickness)
{
	if (!InWorld) { return; }
	UE::Testing::FDebugDrawRecord Record;
	Record.World = InWorld;
	Record.Start = LineStart;
	Record.End = LineEnd;
	Record.Color = Color;
	Record.bPersistent = bPersistentLines;
	Record.LifeTime = LifeTime;
	Record.DepthPriority = DepthPriority;
	Record.Size = Thickness;
	UE::Engine::Private::DebugDraw::Add(Record);
}

void DrawDebugPoint(const UWorld* InWorld, const FVector& Position, float Size, const FColor& PointColor, bool bPersistentLines, float LifeTime,
	uint8 DepthPriority)
{
	if (!InWorld) { return; }
	UE::Testing::FDebugDrawRecord Record;
	Record.World = InWorld;
	// A point is stored with equal Start and End and is told from a line by this flag. Size is the
	// point's size here, but the thickness for a line.
	Record.bPoint = true;
	Record.Start = Position;
	Record.End = Position;
	Record.Color = PointColor;
	Record.bPersistent = bPersistentLines;
	Record.LifeTime = LifeTime;
	Record.DepthPriority = DepthPriority;
	Record.Size = Size;
	UE::Engine::Private::DebugDraw::Add(Record);
}

const TArray<UE::Testing::FDebugDrawRecord>& UE::Testing::GetDebugDraws()
{
	// This is the list itself, so later draws and resets show through the reference.
	return UE::Engine::Private::DebugDraw::Records();
}

void UE::Testing::ResetDebugDraws()
{
	UE::Engine::Private::DebugDraw::Records().Reset();
}

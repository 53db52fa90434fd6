#include "TeskuGlbWorkingCopy.h"

#include <limits>
#include "Engine/StaticMesh.h"
#include "HAL/PlatformTime.h"
#include "StaticMeshAttributes.h"
#include "TeskuGlbExporter.h"

namespace Tesku::Private::GlbWorkingCopy
{
	/** Elements read between two looks at the clock. */
	constexpr int32 ElementsPerClockLook = 256;

	/** The matrix's 3 x 3 part times the vector, summed row by row as the matrix's own transform sums. */
	FVector Turned(const FMatrix& Matrix, const FVector3f& Value)
	{
		const double X = Value.X, Y = Value.Y, Z = Value.Z;
		return FVector(X * Matrix.M[0][0] + Y * Matrix.M[1][0] + Z * Matrix.M[2][0], X * Matrix.M[0][1] + Y * Matrix.M[1][1] + Z * Matrix.M[2][1],
			X * Matrix.M[0][2] + Y * Matrix.M[1][2] + Z * Matrix.M[2][2]);
	}

	/** Read(Slot) for each used slot from Cursor on, in slot order, while the budget lasts; true when the end was reached. */
	template <typename ReadType>
	bool ReadUsedSlots(TArrayView<const uint8> Used, int32& Cursor, double Deadline, int32& ElementsLeft, ReadType&& Read)
	{
		int32 SinceClockLook = 0;
		for (; Cursor < Used.Num(); ++Cursor)
		{
			if (++SinceClockLook == ElementsPerClockLook)
			{
				SinceClockLook = 0;
				if (FPlatformTime::Seconds() >= Deadline) { return false; }
			}
			if (!Used[Cursor]) { continue; }
			if (ElementsLeft <= 0) { return false; }
			--ElementsLeft;
			Read(Cursor);
		}
		return true;
	}
}

FTeskuError FTeskuGlbWorkingCopy::NoGeometryError(const FTeskuGlbPart& Part)
{
	return FTeskuError::Service(FString::Printf(TEXT("'%s' has no editable source geometry (LOD 0)."), Part.Mesh ? *Part.Mesh->GetName() : TEXT("?")), TEXT("no_geometry"));
}

bool FTeskuGlbWorkingCopy::FBudget::IsSpent() const
{
	return ElementsLeft <= 0 || IsPastDeadline();
}

bool FTeskuGlbWorkingCopy::FBudget::IsPastDeadline() const
{
	return FPlatformTime::Seconds() >= Deadline;
}

FTeskuGlbWorkingCopy::FTeskuGlbWorkingCopy(const TArray<FTeskuGlbPart>& InParts, bool bInSingleSlot) : Parts(InParts), bSingleSlot(bInSingleSlot)
{
	for (const FTeskuGlbPart& Part : Parts) { Watched.Add({IsValid(Part.Mesh) ? Part.Mesh : nullptr}); }
	Restart();
	RestartCount = 0;
}

void FTeskuGlbWorkingCopy::Restart()
{
	++RestartCount;
	Mesh = FMeshDescription();
	FStaticMeshAttributes(Mesh).Register();
	Slots.Reset();
	Triangles = 0;
	for (FWatched& Part : Watched) { Part.bRead = false; }
	SlotIndexOfName.Reset();
	WorkingGroups.Reset();
	PartIndex = 0;
	bPartBegun = false;
	bReleaseLeft = false;
	ContainersReserved = Containers;
	VertexMap.Empty();
	InstanceMap.Empty();
}

bool FTeskuGlbWorkingCopy::StillAsRead()
{
	bool bSame = true;
	for (const FWatched& Part : Watched)
	{
		const UStaticMesh* Now = Part.Mesh.Get();
		if (Part.Mesh.IsExplicitlyNull()) { continue; }
		if (!IsValid(Now))
		{
			Error = FTeskuError::Cancelled();
			return false;
		}
		bSame &= !Part.bRead || Now->GetMeshRevision() == Part.Revision;
	}
	return bSame;
}

bool FTeskuGlbWorkingCopy::Step(double Seconds, int32 MaxElements)
{
	if (bDone || Error.IsSet()) { return false; }
	// Between two steps the loop ran: what was read must still be what the meshes hold.
	if (!StillAsRead())
	{
		if (Error.IsSet()) { return false; }
		Restart();
	}
	const bool bToEnd = RestartCount >= MaxRestarts;
	// What the last step left and nobody did is done here.
	ReleaseLeftLists();
	const bool bLeave = bLeaveLists && !bToEnd && Seconds > 0.0;
	FBudget Budget;
	Budget.Deadline = bToEnd || Seconds <= 0.0 ? std::numeric_limits<double>::infinity() : FPlatformTime::Seconds() + Seconds;
	Budget.ElementsLeft = bToEnd || MaxElements <= 0 ? MAX_int32 : MaxElements;
	while (PartIndex < Parts.Num())
	{
		const FTeskuGlbPart& Part = Parts[PartIndex];
		// Asked again each step: a pointer it gave is not kept across a pass of the loop.
		const FMeshDescription* Source = Part.Mesh ? Part.Mesh->GetMeshDescription(0) : nullptr;
		if (!Source)
		{
			Error = NoGeometryError(Part);
			return false;
		}
		if (!bPartBegun) { BeginPart(*Source); }
		// Room for a phase's elements is made as it starts, a container a step when that takes the step's time.
		while (!bPhaseReserved)
		{
			bPhaseReserved = ReserveForPhase(*Source);
			if (Budget.IsPastDeadline()) { return true; }
		}
		bool bPhaseRead = false;
		switch (Phase)
		{
		case EPhase::Vertices: bPhaseRead = ReadVertices(*Source, Budget); break;
		case EPhase::Edges: bPhaseRead = ReadEdges(*Source, Budget); break;
		case EPhase::Instances: bPhaseRead = ReadInstances(*Source, Budget); break;
		case EPhase::Polygons: bPhaseRead = ReadPolygons(*Source, Budget); break;
		}
		if (!bPhaseRead) { return true; }
		Cursor = 0;
		bPhaseReserved = false;
		PhaseReserves = 0;
		switch (Phase)
		{
		case EPhase::Vertices: Phase = EPhase::Edges; break;
		case EPhase::Edges: Phase = EPhase::Instances; break;
		case EPhase::Instances: Phase = EPhase::Polygons; break;
		case EPhase::Polygons:
			++PartIndex;
			bPartBegun = false;
			// Held on, the maps would keep the heap from giving back what the export frees later.
			VertexMap.Empty();
			InstanceMap.Empty();
			Contour.Empty();
			break;
		}
		if (PartIndex < Parts.Num() && Budget.IsSpent()) { return true; }
	}
	// The repairs, the checks, the build and the normals it works out again read only the stored
	// connectivity: the lists derived from it, near half of a large copy, go until something asks for
	// them. Letting a large copy's go takes a step of its own; it frees millions of small blocks, tens
	// of milliseconds better spent off the game thread where a worker drives the steps.
	if (bLeave && Mesh.HasDerivedLinks())
	{
		bReleaseLeft = true;
		return true;
	}
	if (Budget.IsPastDeadline()) { return true; }
	Mesh.ReleaseDerivedLinks();
	bDone = true;
	return false;
}

bool FTeskuGlbWorkingCopy::ReleaseLeftLists()
{
	if (!bReleaseLeft) { return false; }
	Mesh.ReleaseDerivedLinks();
	bReleaseLeft = false;
	return true;
}

void FTeskuGlbWorkingCopy::BeginPart(const FMeshDescription& Source)
{
	const FTeskuGlbPart& Part = Parts[PartIndex];
	Watched[PartIndex].bRead = true;
	Watched[PartIndex].Revision = Part.Mesh->GetMeshRevision();
	bPartBegun = true;
	Phase = EPhase::Vertices;
	Cursor = 0;

	// Groups of the same slot (letter case aside) become one; working groups are made in the
	// order slots first appear, so group i is slot i's. A part without slot names has None.
	const TPolygonGroupAttributesConstRef<FName> GroupSlotNames = FStaticMeshConstAttributes(Source).GetPolygonGroupMaterialSlotNames();
	const TPolygonGroupAttributesRef<FName> WorkingSlotNames = FStaticMeshAttributes(Mesh).GetPolygonGroupMaterialSlotNames();
	GroupMap.Reset();
	int32 Ordinal = 0;
	for (const FPolygonGroupID Group : Source.PolygonGroups().GetElementIDs())
	{
		FTeskuGlbSlot Slot = FTeskuGlbExporter::SlotForGroup(Part, GroupSlotNames.IsValid() ? GroupSlotNames[Group] : NAME_None, Ordinal++);
		if (bSingleSlot) { Slot.Name = TEXT("default"); }
		const FName Key(*Slot.Name);
		if (!SlotIndexOfName.Contains(Key))
		{
			SlotIndexOfName.Add(Key, Slots.Num());
			Slots.Add(Slot);
			WorkingGroups.Add(Mesh.CreatePolygonGroup());
			WorkingSlotNames[WorkingGroups.Last()] = Key;
		}
		GroupMap.Add(Group, WorkingGroups[SlotIndexOfName[Key]]);
	}

	// The part's UV channel becomes channel 0 when the part has it; a part without UVs brings one empty channel.
	const TVertexInstanceAttributesConstRef<FVector2f> SourceUvs = FStaticMeshConstAttributes(Source).GetVertexInstanceUVs();
	const int32 PartChannels = SourceUvs.IsValid() ? SourceUvs.GetNumChannels() : 1;
	FirstUvSource = Part.UvChannel > 0 && Part.UvChannel < PartChannels ? Part.UvChannel : 0;
	UvChannels = FMath::Min(PartChannels, MAX_MESH_TEXTURE_COORDS_MD);
	const TVertexInstanceAttributesRef<FVector2f> WorkingUvs = FStaticMeshAttributes(Mesh).GetVertexInstanceUVs();
	if (WorkingUvs.GetNumChannels() < UvChannels) { WorkingUvs.SetNumChannels(UvChannels); }

	// Normals go through the inverse transpose; a mirror's determinant is taken back out of it.
	Matrix = Part.Transform.ToMatrixWithScale();
	NormalMatrix = Matrix.TransposeAdjoint();
	bMirrors = Matrix.RotDeterminant() < 0.0;
	if (bMirrors) { NormalMatrix *= -1.0; }

	bPhaseReserved = false;
	PhaseReserves = 0;
	ContainerSizes[0] = Source.Vertices().Num();
	ContainerSizes[1] = Source.Edges().Num();
	ContainerSizes[2] = Source.VertexInstances().Num();
	ContainerSizes[3] = Source.Triangles().Num();
	ContainerSizes[4] = Source.Polygons().Num();
	ContainersReserved = 0;
	VertexMap.Init(FVertexID(INDEX_NONE), Source.Vertices().GetArraySize());
	InstanceMap.Init(FVertexInstanceID(INDEX_NONE), Source.VertexInstances().GetArraySize());
	Triangles += Source.Triangles().Num();
}

void FTeskuGlbWorkingCopy::ReserveContainer(int32 Container)
{
	// A large reserve faults its pages in at once: tens of milliseconds for a million triangles.
	const int32 Size = ContainerSizes[Container];
	switch (Container)
	{
	case 0: Mesh.ReserveNewVertices(Size); break;
	case 1: Mesh.ReserveNewEdges(Size); break;
	case 2: Mesh.ReserveNewVertexInstances(Size); break;
	case 3: Mesh.ReserveNewTriangles(Size); break;
	default: Mesh.ReserveNewPolygons(Size); break;
	}
	ContainersReserved = Container + 1;
}

bool FTeskuGlbWorkingCopy::ReserveAhead()
{
	if (bDone || !bPartBegun || ContainersReserved >= Containers) { return false; }
	ReserveContainer(ContainersReserved);
	return true;
}

bool FTeskuGlbWorkingCopy::ReserveForPhase(const FMeshDescription& Source)
{
	const int32 Made = PhaseReserves++;
	const int32 Container = Phase == EPhase::Polygons ? 3 + FMath::Min(Made, 1) : (int32)Phase;
	// Made ahead between the steps when a worker drives them; the game thread makes it otherwise.
	if (ContainersReserved <= Container) { ReserveContainer(Container); }
	return Phase != EPhase::Polygons || Made > 0;
}

bool FTeskuGlbWorkingCopy::ReadVertices(const FMeshDescription& Source, FBudget& Budget)
{
	using namespace Tesku::Private::GlbWorkingCopy;
	const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Source).GetVertexPositions();
	const TVertexAttributesRef<FVector3f> WorkingPositions = FStaticMeshAttributes(Mesh).GetVertexPositions();
	const FVector3f Pivot(FVector::ZeroVector);
	return ReadUsedSlots(Source.Vertices().GetUsedFlags(), Cursor, Budget.Deadline, Budget.ElementsLeft, [&](int32 Slot)
	{
		const FVertexID TargetID = Mesh.CreateVertex();
		VertexMap[Slot] = TargetID;
		const FVector Moved = Turned(Matrix, Positions.IsValid() ? Positions[FVertexID(Slot)] : FVector3f::ZeroVector);
		WorkingPositions[TargetID] = FVector3f(FVector(Moved.X + Matrix.M[3][0], Moved.Y + Matrix.M[3][1], Moved.Z + Matrix.M[3][2])) - Pivot;
	});
}

bool FTeskuGlbWorkingCopy::ReadEdges(const FMeshDescription& Source, FBudget& Budget)
{
	using namespace Tesku::Private::GlbWorkingCopy;
	const TEdgeAttributesConstRef<bool> Hardnesses = FStaticMeshConstAttributes(Source).GetEdgeHardnesses();
	const TEdgeAttributesRef<bool> WorkingHardnesses = FStaticMeshAttributes(Mesh).GetEdgeHardnesses();
	return ReadUsedSlots(Source.Edges().GetUsedFlags(), Cursor, Budget.Deadline, Budget.ElementsLeft, [&](int32 Slot)
	{
		const FEdgeID SourceID(Slot);
		const FVertexID V0 = VertexMap[Source.GetEdgeVertex(SourceID, 0).GetValue()];
		const FVertexID V1 = VertexMap[Source.GetEdgeVertex(SourceID, 1).GetValue()];
		FEdgeID TargetID = Mesh.GetVertexPairEdge(V0, V1);
		if (TargetID == INDEX_NONE) { TargetID = Mesh.CreateEdge(V0, V1); }
		WorkingHardnesses[TargetID] = Hardnesses.IsValid() ? Hardnesses[SourceID] : false;
	});
}

bool FTeskuGlbWorkingCopy::ReadInstances(const FMeshDescription& Source, FBudget& Budget)
{
	using namespace Tesku::Private::GlbWorkingCopy;
	const FStaticMeshConstAttributes From(Source);
	const TVertexInstanceAttributesConstRef<FVector3f> Normals = From.GetVertexInstanceNormals();
	const TVertexInstanceAttributesConstRef<FVector3f> Tangents = From.GetVertexInstanceTangents();
	const TVertexInstanceAttributesConstRef<float> Signs = From.GetVertexInstanceBinormalSigns();
	const TVertexInstanceAttributesConstRef<FVector2f> Uvs = From.GetVertexInstanceUVs();
	FStaticMeshAttributes To(Mesh);
	const TVertexInstanceAttributesRef<FVector3f> WorkingNormals = To.GetVertexInstanceNormals();
	const TVertexInstanceAttributesRef<FVector3f> WorkingTangents = To.GetVertexInstanceTangents();
	const TVertexInstanceAttributesRef<float> WorkingSigns = To.GetVertexInstanceBinormalSigns();
	const TVertexInstanceAttributesRef<FVector2f> WorkingUvs = To.GetVertexInstanceUVs();
	// Vertex colours are not taken: the upload has none.
	return ReadUsedSlots(Source.VertexInstances().GetUsedFlags(), Cursor, Budget.Deadline, Budget.ElementsLeft, [&](int32 Slot)
	{
		const FVertexInstanceID SourceID(Slot);
		const FVertexInstanceID TargetID = Mesh.CreateVertexInstance(VertexMap[Source.GetVertexInstanceVertex(SourceID).GetValue()]);
		InstanceMap[Slot] = TargetID;
		WorkingNormals[TargetID] = FVector3f(Turned(NormalMatrix, Normals.IsValid() ? Normals[SourceID] : FVector3f::ZeroVector).GetSafeNormal());
		WorkingTangents[TargetID] = FVector3f(Turned(Matrix, Tangents.IsValid() ? Tangents[SourceID] : FVector3f::ZeroVector).GetSafeNormal());
		const float Sign = Signs.IsValid() ? Signs[SourceID] : -1.0f;
		WorkingSigns[TargetID] = bMirrors ? -Sign : Sign;
		for (int32 Channel = 0; Channel < UvChannels; ++Channel)
		{
			WorkingUvs.Set(TargetID, Channel, Uvs.IsValid() ? Uvs.Get(SourceID, Channel == 0 ? FirstUvSource : Channel) : FVector2f::ZeroVector);
		}
	});
}

bool FTeskuGlbWorkingCopy::ReadPolygons(const FMeshDescription& Source, FBudget& Budget)
{
	using namespace Tesku::Private::GlbWorkingCopy;
	return ReadUsedSlots(Source.Polygons().GetUsedFlags(), Cursor, Budget.Deadline, Budget.ElementsLeft, [&](int32 Slot)
	{
		const FPolygonID SourceID(Slot);
		const FPolygonGroupID* TargetGroup = GroupMap.Find(Source.GetPolygonPolygonGroup(SourceID));
		if (!TargetGroup || !Mesh.IsPolygonGroupValid(*TargetGroup)) { return; }
		Contour.Reset();
		for (const FVertexInstanceID Instance : Source.GetPolygonVertexInstances(SourceID)) { Contour.Add(InstanceMap[Instance.GetValue()]); }
		// A mirroring transform reverses the winding, so faces keep pointing the way their normals do.
		if (bMirrors)
		{
			for (int32 Low = 0, High = Contour.Num() - 1; Low < High; ++Low, --High) { Swap(Contour[Low], Contour[High]); }
		}
		Mesh.CreatePolygon(*TargetGroup, Contour);
	});
}

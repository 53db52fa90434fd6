// The shared pieces of the modelling commands: look-ups, slot tags, summaries and recorded edits.
#include "Modelling/TeskuModelling.h"


#include "Changes/MeshReplacementChange.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Components/DynamicMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "DynamicMesh/DynamicMesh3.h"
#include "DynamicMeshActor.h"
#include "Engine/StaticMesh.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Materials/MaterialInterface.h"
#include "Misc/ITransaction.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "Templates/Casts.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Util/ProgressCancel.h"

using UE::Geometry::FDynamicMesh3;

// Finds models and mesh assets, keeps a model's material slots in its actor tags, turns meshes
// into JSON summaries and applies edits with undo. ApplyModelSlots and ReadModelSlots write and
// read the same tag format, whose order gives the material ids. EditModelWithUndo edits in place,
// while EditModelOnWorker edits a copy and swaps it in only if the model was left alone meanwhile.
// Both use SameMesh to decide whether anything changed, and both store an undo record only while a
// transaction is open, so the caller has to open one.
const TCHAR* const TeskuModelling::SlotTagPrefix = TEXT("TeskuSlot:");

namespace Tesku::Private::Modelling
{
	const TCHAR* const GeometryScriptModule = TEXT("GeometryScriptingCore");
	const TCHAR* const BasicShapeMaterial = TEXT("/Engine/BasicShapes/BasicShapeMaterial.BasicShapeMaterial");

	// Case is ignored because tags are FNames, which compare without regard to case.
	bool IsSlotTag(const FString& Tag) { return Tag.StartsWith(TeskuModelling::SlotTagPrefix, ESearchCase::IgnoreCase); }

	/** UV bounds are reported to five decimals, as vectors are. */
	double Rounded(double Value) { return FMath::RoundToDouble(Value * 100000.0) / 100000.0; }

	TSharedPtr<FJsonValue> PairToJson(double A, double B)
	{
		return MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueNumber>(Rounded(A)), MakeShared<FJsonValueNumber>(Rounded(B))});
	}

	// Reports the element count and UV bounds of one layer. An empty layer has no bounds, so it
	// returns with just its channel and a count of zero.
	TSharedPtr<FJsonObject> UvLayerToJson(const UE::Geometry::FDynamicMeshUVOverlay& Layer, int32 Channel)
	{
		TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
		Json->SetNumberField(TEXT("channel"), Channel);
		Json->SetNumberField(TEXT("elements"), Layer.ElementCount());
		if (Layer.ElementCount() == 0) { return Json; }
		// Starts inside out, so that the first element sets both corners.
		FVector2f Min(UE_MAX_FLT, UE_MAX_FLT), Max(-UE_MAX_FLT, -UE_MAX_FLT);
		// Walked by id rather than through a list of ids: a million-element layer is read on the game thread.
		for (int32 Element = 0; Element < Layer.MaxElementID(); ++Element)
		{
			// Ids can have gaps after deletions, so the loop runs to MaxElementID and tests each
			// id; the count alone would stop too early.
			if (!Layer.IsElement(Element)) { continue; }
			const FVector2f& UV = Layer.GetElement(Element);
			Min.X = FMath::Min(Min.X, UV.X);
			Min.Y = FMath::Min(Min.Y, UV.Y);
			Max.X = FMath::Max(Max.X, UV.X);
			Max.Y = FMath::Max(Max.Y, UV.Y);
		}
		Json->SetField(TEXT("min"), PairToJson(Min.X, Min.Y));
		Json->SetField(TEXT("max"), PairToJson(Max.X, Max.Y));
		// The small margin absorbs float error: a maximum of 1.0005 still counts as inside, 1.002
		// does not.
		Json->SetBoolField(TEXT("in_unit_square"), Min.X >= -0.001f && Min.Y >= -0.001f && Max.X <= 1.001f && Max.Y <= 1.001f);
		return Json;
	}

	/** The box around a local box taken through the transform: centre moved, half-extents through |rotation x scale|. */
	FBox TransformedBox(const FBox& Local, const FTransform& Transform)
	{
		const FVector Extent = Local.GetExtent();
		const FVector Center = Transform.TransformPosition(Local.GetCenter());
		// Each half-axis is transformed alone and its absolute values are summed. Half-extents
		// (100, 50, 10) turned 90 degrees about Z give (0, 100, 0), (50, 0, 0) and (0, 0, 10),
		// together (50, 100, 10). Taking absolute values also keeps mirrored scales positive. At
		// oblique angles the box can be larger than the tightest one around the points.
		const FVector WorldExtent = Transform.TransformVector(FVector(Extent.X, 0, 0)).GetAbs() + Transform.TransformVector(FVector(0, Extent.Y, 0)).GetAbs()
			+ Transform.TransformVector(FVector(0, 0, Extent.Z)).GetAbs();
		return FBox(Center - WorldExtent, Center + WorldExtent);
	}

	// Compares two layers by the value at each triangle corner, not by element id, so the same
	// values stored under different element ids are equal. It needs both meshes to have the same
	// triangle ids, which SameById has established before calling.
	template <typename TOverlay>
	bool SameOverlay(const FDynamicMesh3& A, const TOverlay* LayerA, const TOverlay* LayerB)
	{
		// Two missing layers are equal; one missing layer is a difference.
		if (!LayerA || !LayerB) { return LayerA == LayerB; }
		for (const int32 Tid : A.TriangleIndices())
		{
			if (LayerA->IsSetTriangle(Tid) != LayerB->IsSetTriangle(Tid)) { return false; }
			// Unset in both at this point, so there are no elements to read.
			if (!LayerA->IsSetTriangle(Tid)) { continue; }
			const UE::Geometry::FIndex3i EA = LayerA->GetTriangle(Tid), EB = LayerB->GetTriangle(Tid);
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				if (!(LayerA->GetElement(EA[Corner]) == LayerB->GetElement(EB[Corner]))) { return false; }
			}
		}
		return true;
	}

	/** Same vertices, triangles, groups, material ids, UVs and normals, id for id. */
	bool SameById(const FDynamicMesh3& A, const FDynamicMesh3& B)
	{
		if (A.MaxVertexID() != B.MaxVertexID() || A.MaxTriangleID() != B.MaxTriangleID() || A.HasAttributes() != B.HasAttributes()
			|| A.HasTriangleGroups() != B.HasTriangleGroups())
		{
			return false;
		}
		// Only the ids of A are walked. Extra vertices or triangles in B are ruled out by the
		// counts that SameMesh compares first.
		for (const int32 Vid : A.VertexIndices())
		{
			if (!B.IsVertex(Vid) || A.GetVertex(Vid) != B.GetVertex(Vid)) { return false; }
		}
		for (const int32 Tid : A.TriangleIndices())
		{
			if (!B.IsTriangle(Tid) || !(A.GetTriangle(Tid) == B.GetTriangle(Tid)) || A.GetTriangleGroup(Tid) != B.GetTriangleGroup(Tid)) { return false; }
		}
		// Both have attributes or neither does, as the first test showed, so dereferencing both
		// sets below is valid.
		if (!A.HasAttributes()) { return true; }
		const UE::Geometry::FDynamicMeshAttributeSet& SetA = *A.Attributes();
		const UE::Geometry::FDynamicMeshAttributeSet& SetB = *B.Attributes();
		if (SetA.NumUVLayers() != SetB.NumUVLayers() || SetA.HasMaterialID() != SetB.HasMaterialID()) { return false; }
		if (SetA.HasMaterialID())
		{
			for (const int32 Tid : A.TriangleIndices())
			{
				if (SetA.GetMaterialID()->GetValue(Tid) != SetB.GetMaterialID()->GetValue(Tid)) { return false; }
			}
		}
		for (int32 Layer = 0; Layer < SetA.NumUVLayers(); ++Layer)
		{
			if (!SameOverlay(A, SetA.GetUVLayer(Layer), SetB.GetUVLayer(Layer))) { return false; }
		}
		return SameOverlay(A, SetA.PrimaryNormals(), SetB.PrimaryNormals());
	}

	// Scrambles the bits so that nearby inputs give unrelated results. Without the first addition
	// an input of zero would come out as zero. The arithmetic is unsigned, so overflow wraps by
	// definition.
	uint64 Mix(uint64 Value)
	{
		Value += 0x9e3779b97f4a7c15ull;
		Value = (Value ^ (Value >> 30)) * 0xbf58476d1ce4e5b9ull;
		Value = (Value ^ (Value >> 27)) * 0x94d049bb133111ebull;
		return Value ^ (Value >> 31);
	}

	/** Values are hashed on a fine grid, so a rebuilt mesh whose points moved by rounding alone still matches. */
	uint64 HashDouble(uint64 Seed, double Value)
	{
		// With five decimals kept, 1.0000004 and 1.0 both become 100000. The clamp keeps the value
		// within int64, since converting an out-of-range double is undefined; NaN and infinity
		// become zero.
		const double Grid = FMath::IsFinite(Value) ? FMath::Clamp(FMath::RoundToDouble(Value * 1e5), -9.0e18, 9.0e18) : 0.0;
		// The running hash is mixed into each value, so the order of the values matters: X=1, Y=2
		// differs from X=2, Y=1.
		return Mix(Seed ^ (uint64)(int64)Grid);
	}

	/**
	 * A hash of the surface that ignores ids and the order of triangles: each triangle's corners
	 * (positions and the UVs of every layer, starting at the smallest corner so the winding counts)
	 * and material id, summed, with the number of UV layers. An operation that rebuilt the same
	 * surface under new ids hashes the same; one that changed any UV layer does not.
	 */
	uint64 SurfaceHash(const FDynamicMesh3& Mesh)
	{
		// A mesh without attributes gets -1, which sets it apart from one with zero UV layers and
		// makes the layer loop below run no times.
		const int32 Layers = Mesh.HasAttributes() ? Mesh.Attributes()->NumUVLayers() : -1;
		const UE::Geometry::FDynamicMeshMaterialAttribute* Ids = Mesh.HasAttributes() ? Mesh.Attributes()->GetMaterialID() : nullptr;
		uint64 Sum = Mix(uint64(int64(Layers)));
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const UE::Geometry::FIndex3i T = Mesh.GetTriangle(Tid);
			int32 First = 0;
			for (int32 Corner = 1; Corner < 3; ++Corner)
			{
				const FVector P = Mesh.GetVertex(T[Corner]), Q = Mesh.GetVertex(T[First]);
				// Picks the smallest corner by X, then Y, then Z. For (1,0,0), (0,1,0), (0,0,0),
				// corner 1 beats corner 0 on X, then corner 2 beats corner 1 on Y, so First ends
				// as 2.
				if (P.X < Q.X || (P.X == Q.X && (P.Y < Q.Y || (P.Y == Q.Y && P.Z < Q.Z)))) { First = Corner; }
			}
			uint64 Hash = Mix(Ids ? (uint64)(uint32)Ids->GetValue(Tid) : 0xffffull);
			for (int32 Step = 0; Step < 3; ++Step)
			{
				// Goes round from First without changing direction: First = 2 reads corners 2, 0,
				// 1. Rotating the corner list therefore gives the same hash, while flipping the
				// triangle gives another sequence.
				const int32 Corner = (First + Step) % 3;
				const FVector P = Mesh.GetVertex(T[Corner]);
				Hash = HashDouble(HashDouble(HashDouble(Hash, P.X), P.Y), P.Z);
				for (int32 Layer = 0; Layer < Layers; ++Layer)
				{
					const UE::Geometry::FDynamicMeshUVOverlay* UVs = Mesh.Attributes()->GetUVLayer(Layer);
					// A fixed mark stands for missing UVs, so an unset triangle does not read
					// elements it lacks.
					if (!UVs->IsSetTriangle(Tid)) { Hash = Mix(Hash ^ 0x5eedull); continue; }
					const FVector2f& UV = UVs->GetElement(UVs->GetTriangle(Tid)[Corner]);
					Hash = HashDouble(HashDouble(Hash, UV.X), UV.Y);
				}
			}
			// Addition gives the same total in any order, and unlike XOR it does not cancel out
			// two identical triangles.
			Sum += Hash;
		}
		return Sum;
	}

	// The cheap counts come first, then the comparison by id, which stops at the first difference.
	// Both surfaces are hashed only when the ids or values do not line up.
	bool SameMesh(const FDynamicMesh3& A, const FDynamicMesh3& B)
	{
		if (A.TriangleCount() != B.TriangleCount() || A.VertexCount() != B.VertexCount()) { return false; }
		return SameById(A, B) || SurfaceHash(A) == SurfaceHash(B);
	}
}

// An empty result means modelling can be used. The module is loaded on first demand, so the plugin
// need not have loaded it already.
TOptional<FTeskuError> TeskuModelling::CheckModellingAvailable()
{
	using namespace Tesku::Private::Modelling;
	const FName Module(GeometryScriptModule);
	if (FModuleManager::Get().IsModuleLoaded(Module) || FModuleManager::Get().LoadModule(Module)) { return {}; }
	return TeskuCommands::MakeError(TEXT("Modelling needs the Geometry Script plugin (GeometryScripting); enable it in Edit > Plugins."),
		TEXT("modelling_unavailable"));
}

// Returns a model only when it also has a component holding a dynamic mesh, so callers can use
// both without testing again at that moment.
TValueOrError<ADynamicMeshActor*, FTeskuError> TeskuModelling::ResolveModel(const FString& Reference)
{
	TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(Reference);
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	AActor* Actor = Resolved.GetValue();
	ADynamicMeshActor* Model = Cast<ADynamicMeshActor>(Actor);
	const UDynamicMeshComponent* Component = Model ? Model->GetDynamicMeshComponent() : nullptr;
	if (!Component || !Component->GetDynamicMesh())
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(
			TEXT("%s is not a Dynamic Mesh Actor (made by model_create). Static meshes are edited through model_uv/model_info by asset_path."),
			*Actor->GetActorLabel())));
	}
	return MakeValue(Model);
}

TValueOrError<UStaticMesh*, FTeskuError> TeskuModelling::LoadStaticMeshAsset(const FString& ContentPath)
{
	// Only plain content paths are loaded: nothing outside the mounted content is reached by an agent's text.
	UStaticMesh* Mesh = TeskuCommands::IsSafeContentPath(ContentPath)
		? LoadObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(ContentPath), nullptr, LOAD_NoWarn | LOAD_Quiet)
		: nullptr;
	// A refused path and a missing asset end in the same not-found answer, because both leave Mesh
	// null.
	if (!Mesh) { return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No Static Mesh at %s."), *ContentPath))); }
	return MakeValue(Mesh);
}

// Expects a package name such as /Game/Props/Chair, without the object name after a dot.
bool TeskuModelling::IsWritablePackage(const FString& PackageName)
{
	return FPackageName::IsValidLongPackageName(PackageName, false) && !FPackageName::IsReadOnlyPath(PackageName) && !FPackageName::IsInMemoryPath(PackageName);
}

TOptional<FTeskuError> TeskuModelling::CheckWritable(const UObject& Asset)
{
	// The engine's own content and in-memory packages cannot be saved: a change there would be lost and mislead the caller.
	if (IsWritablePackage(Asset.GetOutermost()->GetName())) { return {}; }
	return TeskuCommands::MakeError(FString::Printf(TEXT("%s is read-only content."), *Asset.GetPathName()), TEXT("read_only"));
}

// Writes prefix, name and sRGB hex in the order red, green, blue, alpha: a white slot named Body
// becomes TeskuSlot:Body:FFFFFFFF. ReadModelSlots parses this form, so the two have to change
// together.
FString TeskuModelling::SlotTag(const FTeskuModelSlot& Slot)
{
	const FColor Color = Slot.Color.ToFColorSRGB();
	return FString::Printf(TEXT("%s%s:%02X%02X%02X%02X"), SlotTagPrefix, *Slot.Name, Color.R, Color.G, Color.B, Color.A);
}

// The slots come back in tag order. That order is meaningful, as a slot's index is the material id
// on the triangles.
TArray<FTeskuModelSlot> TeskuModelling::ReadModelSlots(const AActor* Actor)
{
	using namespace Tesku::Private::Modelling;
	TArray<FTeskuModelSlot> Slots;
	if (!Actor) { return Slots; }
	for (const FName& Tag : Actor->Tags)
	{
		const FString Text = Tag.ToString();
		if (!IsSlotTag(Text)) { continue; }
		const FString Rest = Text.RightChop(FCString::Strlen(SlotTagPrefix));
		int32 Colon = INDEX_NONE;
		// Splits at the last colon, because a name may contain colons itself: Trim:Left:FF0000FF
		// gives the name Trim:Left and the colour FF0000FF.
		if (!Rest.FindLastChar(TEXT(':'), Colon)) { continue; }
		const FColor Color = FColor::FromHex(Rest.Mid(Colon + 1));
		FTeskuModelSlot Slot;
		Slot.Name = Rest.Left(Colon);
		// The table undoes the sRGB encoding of the colour channels. Alpha is stored linearly, so
		// it is only divided: 128 becomes about 0.502.
		Slot.Color = FLinearColor(FLinearColor::sRGBToLinearTable[Color.R], FLinearColor::sRGBToLinearTable[Color.G], FLinearColor::sRGBToLinearTable[Color.B],
			Color.A / 255.0f);
		Slots.Add(MoveTemp(Slot));
	}
	return Slots;
}

// Replaces the whole slot list: the tags and the component's materials are rebuilt together, so
// index N means the same slot in both.
void TeskuModelling::ApplyModelSlots(ADynamicMeshActor* Actor, const TArray<FTeskuModelSlot>& Slots)
{
	using namespace Tesku::Private::Modelling;
	UDynamicMeshComponent* Component = Actor ? Actor->GetDynamicMeshComponent() : nullptr;
	if (!Component) { return; }
	Component->Modify();
	// Removes only slot tags; other tags on the actor stay. Without this the new slots would be
	// added after the old ones and get the wrong indices.
	Actor->Tags.RemoveAll([](const FName& Tag) { return IsSlotTag(Tag.ToString()); });
	UMaterialInterface* Base = LoadObject<UMaterialInterface>(nullptr, BasicShapeMaterial, nullptr, LOAD_NoWarn | LOAD_Quiet);
	TArray<UMaterialInterface*> Materials;
	for (const FTeskuModelSlot& Slot : Slots)
	{
		Actor->Tags.Add(FName(*SlotTag(Slot)));
		// The component is the outer of each tinted instance, so the instance belongs to the model
		// rather than to a shared asset.
		UMaterialInstanceDynamic* Tint = Base ? UMaterialInstanceDynamic::Create(Base, Component) : nullptr;
		if (Tint) { Tint->SetVectorParameterValue(TEXT("Color"), Slot.Color); }
		// One entry is added for each slot even when no tint or base material exists, as skipping
		// one would shift the later material ids.
		Materials.Add(Tint ? Tint : Base);
	}
	// The second argument drops material slots beyond the new list, left from a longer one.
	Component->ConfigureMaterialSet(Materials, true);
}

bool TeskuModelling::IsIdentityTransform(const FTransform& Transform)
{
	constexpr double Tolerance = 1e-4;
	const FQuat Q = Transform.GetRotation();
	// A quaternion and its negation are the same rotation, so W may be near 1 or near -1.
	const bool bNoTurn = (FMath::Abs(Q.X) <= Tolerance && FMath::Abs(Q.Y) <= Tolerance && FMath::Abs(Q.Z) <= Tolerance)
		&& (FMath::Abs(Q.W - 1.0) <= Tolerance || FMath::Abs(Q.W + 1.0) <= Tolerance);
	return bNoTurn && Transform.GetTranslation().GetAbsMax() <= Tolerance && (Transform.GetScale3D() - FVector::OneVector).GetAbsMax() <= Tolerance;
}

// Works in the mesh's own space; the transform only serves world_bounds. A null mesh gives the
// bare result without counts.
TSharedPtr<FJsonObject> TeskuModelling::MeshSummaryToJson(const UDynamicMesh* Mesh, const FTransform& Transform)
{
	using namespace Tesku::Private::Modelling;
	TSharedPtr<FJsonObject> Json = TeskuCommands::NewResultInMetres();
	if (!Mesh) { return Json; }
	Mesh->ProcessMesh([&](const FDynamicMesh3& Source)
	{
		Json->SetNumberField(TEXT("triangles"), Source.TriangleCount());
		Json->SetNumberField(TEXT("vertices"), Source.VertexCount());
		FBox Bounds(ForceInit);
		for (int32 Vid = 0; Vid < Source.MaxVertexID(); ++Vid)
		{
			if (Source.IsVertex(Vid)) { Bounds += Source.GetVertexRef(Vid); }
		}
		Json->SetObjectField(TEXT("bounds"), TeskuCommands::BoundsToJson(Bounds));
		// Left out for an empty mesh, which has no valid box, and for an identity transform, where
		// it would repeat bounds.
		if (Bounds.IsValid && !IsIdentityTransform(Transform)) { Json->SetObjectField(TEXT("world_bounds"), TeskuCommands::BoundsToJson(TransformedBox(Bounds, Transform))); }
		Json->SetBoolField(TEXT("closed"), Source.IsClosed());

		TArray<TSharedPtr<FJsonValue>> Layers;
		if (const UE::Geometry::FDynamicMeshAttributeSet* Attributes = Source.Attributes())
		{
			if (const UE::Geometry::FDynamicMeshMaterialAttribute* Ids = Attributes->GetMaterialID())
			{
				// Ids are slot numbers, nearly always small: a table counts those, a set only the rest.
				constexpr int32 TableSize = 1024;
				TArray<uint8> Seen;
				Seen.SetNumZeroed(TableSize);
				int32 Distinct = 0;
				TSet<int32> Others;
				for (int32 Tid = 0; Tid < Source.MaxTriangleID(); ++Tid)
				{
					if (!Source.IsTriangle(Tid)) { continue; }
					const int32 Id = Ids->GetValue(Tid);
					// Ids outside the table, negative ones included, must not index it. For
					// triangles with ids 0, 0, 2 and 5000 the table counts two and the set one, so
					// material_ids is 3.
					if (Id < 0 || Id >= TableSize) { Others.Add(Id); }
					else if (!Seen.GetData()[Id]) { Seen.GetData()[Id] = 1; ++Distinct; }
				}
				Json->SetNumberField(TEXT("material_ids"), Distinct + Others.Num());
			}
			for (int32 Channel = 0; Channel < Attributes->NumUVLayers(); ++Channel)
			{
				Layers.Add(MakeShared<FJsonValueObject>(UvLayerToJson(*Attributes->GetUVLayer(Channel), Channel)));
			}
		}
		// Written even when the mesh has no attributes, so readers find an empty array rather than
		// a missing field.
		Json->SetArrayField(TEXT("uv_channels"), Layers);
	});
	return Json;
}

TSharedPtr<FJsonObject> TeskuModelling::ModelToJson(const ADynamicMeshActor& Actor)
{
	TSharedPtr<FJsonObject> Json = TeskuCommands::ActorToJson(Actor);
	Json->SetStringField(TEXT("units"), TEXT("m"));
	const USceneComponent* Root = Actor.GetRootComponent();
	const UDynamicMeshComponent* Component = Actor.GetDynamicMeshComponent();
	Json->SetObjectField(TEXT("mesh"), MeshSummaryToJson(Component ? Component->GetDynamicMesh() : nullptr,
		Root ? Root->GetComponentTransform() : FTransform::Identity));
	return Json;
}

// Table is indexed by the old id and holds the new one. With {3, 1}, id 0 becomes 3, id 1 stays 1,
// and id 7, having no entry, takes Table[0] and becomes 3. Each triangle is read once and written
// once, so a swap such as {1, 0} works without a spare id.
void TeskuModelling::RemapMaterialIdsOf(FDynamicMesh3& Edit, const TArray<int32>& Table)
{
	// Table[0] is the fallback for unknown ids, so an empty table cannot be applied.
	if (Table.IsEmpty()) { return; }
	// Noted before the ids are switched on below. A mesh that had none sends each triangle to
	// Table[0].
	const bool bHadIds = Edit.HasAttributes() && Edit.Attributes()->HasMaterialID();
	if (!Edit.HasAttributes()) { Edit.EnableAttributes(); }
	if (!bHadIds) { Edit.Attributes()->EnableMaterialID(); }
	UE::Geometry::FDynamicMeshMaterialAttribute* Ids = Edit.Attributes()->GetMaterialID();
	for (const int32 Tid : Edit.TriangleIndices())
	{
		const int32 Old = bHadIds ? Ids->GetValue(Tid) : INDEX_NONE;
		Ids->SetValue(Tid, Table.IsValidIndex(Old) ? Table[Old] : Table[0]);
	}
}

void TeskuModelling::RemapMaterialIds(UDynamicMesh* Mesh, const TArray<int32>& Table)
{
	if (!Mesh || Table.IsEmpty()) { return; }
	Mesh->EditMesh([&Table](FDynamicMesh3& Edit) { RemapMaterialIdsOf(Edit, Table); }, EDynamicMeshChangeType::GeneralEdit,
		EDynamicMeshAttributeChangeFlags::Unknown, false);
}

// Runs the edit at once on the model's own mesh and works from full copies taken before and after.
// Debug should hold no earlier errors, since any error in it makes this edit count as failed; with
// a null Debug no errors are looked for.
ETeskuModelEdit TeskuModelling::EditModelWithUndo(UDynamicMeshComponent* Component, TFunctionRef<void(UDynamicMesh&)> Edit, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::Modelling;
	UDynamicMesh* Mesh = Component ? Component->GetDynamicMesh() : nullptr;
	if (!Mesh) { return ETeskuModelEdit::Failed; }
	// Held by thread-safe shared pointers because the undo record shares ownership of both copies
	// after this function returns.
	TSharedPtr<FDynamicMesh3, ESPMode::ThreadSafe> Before = MakeShared<FDynamicMesh3, ESPMode::ThreadSafe>();
	Mesh->ProcessMesh([&Before](const FDynamicMesh3& Source) { *Before = Source; });
	Component->Modify();
	Edit(*Mesh);

	TSharedPtr<FDynamicMesh3, ESPMode::ThreadSafe> After = MakeShared<FDynamicMesh3, ESPMode::ThreadSafe>();
	Mesh->ProcessMesh([&After](const FDynamicMesh3& Source) { *After = Source; });
	const bool bSame = SameMesh(*Before, *After);
	ETeskuModelEdit Outcome = bSame ? ETeskuModelEdit::Unchanged : ETeskuModelEdit::Changed;
	if (Debug && Debug->HasErrors())
	{
		// A failed operation may have left a partial mesh: the model goes back to what it was.
		if (!bSame) { Mesh->SetMesh(*Before); }
		Outcome = ETeskuModelEdit::Failed;
	}
	// Sent for every outcome, as the mesh was handed to the edit and may have been put back.
	Component->NotifyMeshUpdated();
	// GUndo is null when no transaction is open; the edit then stays but cannot be undone.
	if (Outcome == ETeskuModelEdit::Changed && GUndo)
	{
		GUndo->StoreUndo(Component, MakeUnique<FMeshReplacementChange>(Before, After));
	}
	return Outcome;
}

namespace Tesku::Private::Modelling
{
	// A function-local static is built on first use, so the setter and the caller reach the same
	// hook whatever the start-up order.
	TFunction<void()>& BeforeGeometryWork()
	{
		static TFunction<void()> Hook;
		return Hook;
	}
}

// Passing an empty function removes the hook.
void TeskuModelling::SetBeforeGeometryWorkForTesting(TFunction<void()> Hook)
{
	Tesku::Private::Modelling::BeforeGeometryWork() = MoveTemp(Hook);
}

// Tested first because calling an unbound TFunction is an error. EditModelOnWorker calls this
// inside the job, after the mesh copy and before the work.
void TeskuModelling::OnGeometryWorkStarting()
{
	if (Tesku::Private::Modelling::BeforeGeometryWork()) { Tesku::Private::Modelling::BeforeGeometryWork()(); }
}

// Runs Work on a copy inside a job and changes the model only once the answer is back. Work
// returning false means cancelled; failures are reported through its error list while it returns
// true. Cancelled and failed runs never write to the mesh, so unlike EditModelWithUndo there is
// nothing to put back.
ETeskuModelEdit TeskuModelling::EditModelOnWorker(UDynamicMeshComponent* Component, FGeometryWork Work, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::Modelling;
	using FMeshPtr = TSharedPtr<FDynamicMesh3, ESPMode::ThreadSafe>;
	UDynamicMesh* Mesh = Component ? Component->GetDynamicMesh() : nullptr;
	if (!Mesh) { return ETeskuModelEdit::Failed; }

	/** What the worker hands back: the edited copy (kept by the undo record), a second copy for the model, whether anything changed, the errors. */
	struct FWorked
	{
		FMeshPtr After;
		// Separate from After because the model takes this mesh over and may change it later,
		// while the undo record needs After to stay as it is.
		FDynamicMesh3 ForModel;
		bool bSame = true;
		TArray<FString> Errors;
	};
	const TSharedRef<FWorked> Worked = MakeShared<FWorked>();
	// The loop keeps running while the worker does: an edit of the model meanwhile would be lost, so it stops this one.
	bool bChangedMeanwhile = false;
	const FDelegateHandle Watch = Mesh->MeshChangedEvent.AddLambda([&bChangedMeanwhile](UDynamicMesh*, const FDynamicMeshChangeInfo&) { bChangedMeanwhile = true; });
	// The loop that runs during the wait can destroy the actor or collect its objects, so raw
	// pointers need checking afterwards.
	const TWeakObjectPtr<UDynamicMesh> WeakMesh(Mesh);
	const TWeakObjectPtr<UDynamicMeshComponent> WeakComponent(Component);
	// The worker copies the mesh itself, holding it: an edit on the game thread meanwhile waits for the copy and then stops this
	// edit, and the wait below outlasts the worker, so the mesh outlives its use there.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = FTeskuJobWait::RunAndWait(GeometryJobKind(), TEXT("Working out the model's new mesh"),
		[Mesh, Worked, Work = MoveTemp(Work)](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FMeshPtr After = MakeShared<FDynamicMesh3, ESPMode::ThreadSafe>();
			// The copy is taken under ProcessMesh so that it shows one consistent state of the
			// mesh.
			Mesh->ProcessMesh([&After](const FDynamicMesh3& Source) { *After = Source; });
			OnGeometryWorkStarting();
			FProgressCancel Progress;
			Progress.CancelF = [&Context] { return Context.IsCancelled(); };
			Progress.ProgressF = [&Context](float Fraction, const FString& Step) { Context.Progress(Step, Fraction); };
			if (!Work(*After, Progress, Worked->Errors) || Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			// Compared with the model's mesh itself: edited meanwhile, the outcome is cancelled whatever this says.
			Mesh->ProcessMesh([&After, &Worked](const FDynamicMesh3& Source) { Worked->bSame = SameMesh(Source, *After); });
			// This second copy costs time on a large mesh, so it is made here in the job, and only
			// when the model will really take it.
			if (!Worked->bSame && Worked->Errors.IsEmpty()) { Worked->ForModel = *After; }
			Worked->After = After;
			return MakeValue(MakeShared<FJsonObject>());
		});
	// The watcher refers to a local variable of this function, so it has to be gone before any
	// return below.
	if (WeakMesh.IsValid()) { WeakMesh->MeshChangedEvent.Remove(Watch); }
	// Besides cancellation and edits, this catches a component that was destroyed or given another
	// mesh during the wait. Past this point the raw Component and Mesh pointers can be used again.
	if (Answer.HasError() || bChangedMeanwhile || !IsValid(WeakComponent.Get()) || !WeakMesh.IsValid() || WeakComponent->GetDynamicMesh() != Mesh)
	{
		return ETeskuModelEdit::Cancelled;
	}

	Component->Modify();
	// The job collects plain strings, and they are added to Debug only here, after the wait, so
	// the worker never touches the caller's object.
	for (const FString& Error : Worked->Errors) { UE::Geometry::AppendError(Debug, EGeometryScriptErrorType::OperationFailed, FText::FromString(Error)); }
	ETeskuModelEdit Outcome = Worked->bSame ? ETeskuModelEdit::Unchanged : ETeskuModelEdit::Changed;
	if (!Worked->Errors.IsEmpty() || (Debug && Debug->HasErrors())) { Outcome = ETeskuModelEdit::Failed; }
	// Unchanged since the worker's copy, the model's own mesh is what the undo record brings back: it moves there, neither copied nor freed here.
	const FMeshPtr Before = MakeShared<FDynamicMesh3, ESPMode::ThreadSafe>();
	if (Outcome == ETeskuModelEdit::Changed)
	{
		// The old mesh must move out before the new one moves in, or the state that undo needs
		// would be overwritten. The watcher was removed earlier, so this edit does not count as a
		// change from outside.
		Mesh->EditMesh([&Before, &Worked](FDynamicMesh3& Edit)
			{
				*Before = MoveTemp(Edit);
				Edit = MoveTemp(Worked->ForModel);
			}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	}
	Component->NotifyMeshUpdated();
	if (Outcome == ETeskuModelEdit::Changed && GUndo)
	{
		// The old mesh comes first and the new one second; undo restores the first and redo the
		// second.
		GUndo->StoreUndo(Component, MakeUnique<FMeshReplacementChange>(Before, Worked->After));
	}
	return Outcome;
}

// Reads [x, y] pairs in metres and appends them in centimetres, so [0.5, 2] becomes (50, 200).
// False means only that the array is missing. Pairs that are too short or not numeric are skipped
// and OutPoints is not cleared, so callers have to check how many points they got.
bool TeskuModelling::ReadPointPairs(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, TArray<FVector2D>& OutPoints)
{
	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	if (!Params.IsValid() || !Params->TryGetArrayField(Key, Items)) { return false; }
	for (const TSharedPtr<FJsonValue>& Item : *Items)
	{
		const TArray<TSharedPtr<FJsonValue>>* Pair = nullptr;
		double A = 0.0, B = 0.0;
		// Numbers after the second are ignored, so [1, 2, 3] reads as (100, 200).
		if (Item.IsValid() && Item->TryGetArray(Pair) && Pair->Num() >= 2 && (*Pair)[0]->TryGetNumber(A) && (*Pair)[1]->TryGetNumber(B))
		{
			OutPoints.Add(FVector2D(A * 100.0, B * 100.0));
		}
	}
	return true;
}

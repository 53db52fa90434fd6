// model_info, set_sockets and list_sockets: the geometry of a model or a Static Mesh, and the named
// attachment points of a mesh in metres and degrees.
#include "Modelling/TeskuModellingToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "DynamicMeshActor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "GeometryScript/MeshAssetFunctions.h"
#include "Modelling/TeskuModelling.h"
#include "PhysicsEngine/BodySetup.h"
#include "Templates/Casts.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::ModelInfo
{
	// Reports the geometry of a model or Static Mesh as JSON, and reads or edits the sockets on a
	// mesh asset. ModelInfo takes an actor or an asset path: a dynamic mesh actor is summarised
	// directly, while other input is reduced to an asset path and goes through AssetInfo.
	// SetSockets reads the whole request into FSocketEdit entries before it touches the mesh, then
	// answers with the same listing as ListSockets. JSON locations are in metres and the stored
	// ones in centimetres, so each crossing scales by 100.
	TSharedPtr<FJsonObject> CollisionToJson(const UStaticMesh& Mesh)
	{
		TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
		const UBodySetup* Body = Mesh.GetBodySetup();
		Json->SetNumberField(TEXT("boxes"), Body ? Body->AggGeom.BoxElems.Num() : 0);
		Json->SetNumberField(TEXT("spheres"), Body ? Body->AggGeom.SphereElems.Num() : 0);
		Json->SetNumberField(TEXT("capsules"), Body ? Body->AggGeom.SphylElems.Num() : 0);
		Json->SetNumberField(TEXT("convex"), Body ? Body->AggGeom.ConvexElems.Num() : 0);
		Json->SetNumberField(TEXT("total"), Body ? Body->AggGeom.GetElementCount() : 0);
		return Json;
	}

	// Measures a temporary dynamic mesh copied from the asset, so that assets and models share
	// MeshSummaryToJson. A failed copy still gives a result: it carries a warning instead of the
	// geometry numbers, and the asset fields below are added either way.
	TSharedPtr<FJsonObject> AssetInfo(UStaticMesh& Mesh)
	{
		// Created in the transient package because it only serves this summary; nothing here keeps
		// a reference to it, so it is left to garbage collection.
		UDynamicMesh* Copy = NewObject<UDynamicMesh>(GetTransientPackage());
		EGeometryScriptOutcomePins Outcome = EGeometryScriptOutcomePins::Failure;
		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(&Mesh, Copy, FGeometryScriptCopyMeshFromAssetOptions(), FGeometryScriptMeshReadLOD(),
			Outcome, true);
		TSharedPtr<FJsonObject> Json;
		// An asset has no place in the world, and with the identity transform the summary leaves
		// out world_bounds.
		if (Outcome == EGeometryScriptOutcomePins::Success) { Json = TeskuModelling::MeshSummaryToJson(Copy, FTransform::Identity); }
		else
		{
			Json = TeskuCommands::NewResultInMetres();
			Json->SetStringField(TEXT("warning"), TEXT("The source geometry could not be read; stats are from the asset only."));
		}
		Json->SetStringField(TEXT("asset_path"), Mesh.GetPathName());
		Json->SetBoolField(TEXT("nanite"), Mesh.IsNaniteEnabled());
		Json->SetObjectField(TEXT("collision"), CollisionToJson(Mesh));
		Json->SetNumberField(TEXT("sockets"), Mesh.Sockets.Num());
		Json->SetNumberField(TEXT("material_slots"), Mesh.GetStaticMaterials().Num());
		return Json;
	}

	/** One listed socket: its name and the fields the caller gave. */
	struct FSocketEdit
	{
		FName Name;
		// Location, rotation and scale are each optional; one left unset keeps the socket's
		// present value.
		FTeskuTransformParams Transform;
	};
}

TSharedPtr<FJsonObject> TeskuModellingTools::SocketToJson(const UStaticMeshSocket& Socket)
{
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("name"), Socket.SocketName.ToString());
	// Centimetres to metres: a stored X of 150 is reported as 1.5.
	Json->SetField(TEXT("location"), TeskuCommands::VectorToJson(Socket.RelativeLocation * 0.01));
	Json->SetField(TEXT("rotation_deg"), TeskuCommands::RotatorToJson(Socket.RelativeRotation));
	Json->SetField(TEXT("scale"), TeskuCommands::VectorToJson(Socket.RelativeScale));
	return Json;
}

TSharedPtr<FJsonObject> TeskuModellingTools::SocketsToJson(const UStaticMesh& Mesh)
{
	TSharedPtr<FJsonObject> Json = TeskuCommands::NewResultInMetres();
	Json->SetStringField(TEXT("asset_path"), Mesh.GetPathName());
	TArray<TSharedPtr<FJsonValue>> Sockets;
	for (const UStaticMeshSocket* Socket : Mesh.Sockets)
	{
		// The socket array can hold null entries, which are left out of the list.
		if (Socket) { Sockets.Add(MakeShared<FJsonValueObject>(SocketToJson(*Socket))); }
	}
	Json->SetArrayField(TEXT("sockets"), Sockets);
	return Json;
}

FTeskuCommandResult TeskuModellingTools::ModelInfo(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ModelInfo;
	// Checked first because AssetInfo calls a Geometry Script function. The two socket commands
	// use none, so they skip this check.
	if (TOptional<FTeskuError> Unavailable = TeskuModelling::CheckModellingAvailable()) { return MakeError(MoveTemp(*Unavailable)); }
	const FString ActorRef = FTeskuParams::Str(Params, TEXT("actor"), FString());
	FString AssetPath = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
	// Equal emptiness means both were given or neither was, so this one test demands exactly one
	// of them.
	if (ActorRef.IsEmpty() == AssetPath.IsEmpty()) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("Give actor or asset_path."))); }
	if (!ActorRef.IsEmpty())
	{
		TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(ActorRef);
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
		AActor* Actor = Resolved.GetValue();
		if (const ADynamicMeshActor* Model = Cast<ADynamicMeshActor>(Actor)) { return MakeValue(TeskuModelling::ModelToJson(*Model)); }
		UStaticMesh* Mesh = TeskuCommands::GetActorStaticMesh(Actor);
		if (!Mesh) { return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s shows no mesh."), *Actor->GetActorLabel()))); }
		// An actor showing a Static Mesh continues as if its asset path had been given, so both
		// kinds of request share the load and the report below.
		AssetPath = Mesh->GetPathName();
	}
	TValueOrError<UStaticMesh*, FTeskuError> Mesh = TeskuModelling::LoadStaticMeshAsset(AssetPath);
	if (Mesh.HasError()) { return MakeError(MoveTemp(Mesh.GetError())); }
	return MakeValue(AssetInfo(*Mesh.GetValue()));
}

// Adds or updates the listed sockets, and with "replace" also removes those not listed. Every
// error return comes before the first Modify, so a rejected request leaves the mesh as it was.
FTeskuCommandResult TeskuModellingTools::SetSockets(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ModelInfo;
	const FString Path = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
	TValueOrError<UStaticMesh*, FTeskuError> Loaded = TeskuModelling::LoadStaticMeshAsset(Path);
	if (Loaded.HasError()) { return MakeError(MoveTemp(Loaded.GetError())); }
	UStaticMesh* Mesh = Loaded.GetValue();
	// The engine's own content cannot be saved: a change there would be lost and mislead the caller.
	if (!TeskuModelling::IsWritablePackage(Mesh->GetOutermost()->GetName()))
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s is read-only content."), *Path), TEXT("read_only")));
	}

	TArray<FSocketEdit> Edits;
	const TArray<TSharedPtr<FJsonValue>>* Listed = nullptr;
	if (Params->TryGetArrayField(TEXT("sockets"), Listed))
	{
		for (const TSharedPtr<FJsonValue>& Entry : *Listed)
		{
			const TSharedPtr<FJsonObject> Fields = Entry.IsValid() ? Entry->AsObject() : nullptr;
			if (!Fields.IsValid()) { continue; }
			const FName Name(*FTeskuParams::Str(Fields, TEXT("name"), FString()));
			// FName comparison ignores case, so "Grip" and "grip" count as the same socket. Two
			// entries with one name would otherwise both be applied, the later overwriting fields
			// of the earlier.
			if (Edits.ContainsByPredicate([&Name](const FSocketEdit& Edit) { return Edit.Name == Name; }))
			{
				return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("Socket %s is listed twice."), *Name.ToString())));
			}
			TValueOrError<FTeskuTransformParams, FTeskuError> Given = TeskuCommands::ReadTransformParams(Fields);
			if (Given.HasError())
			{
				// The name is put in front of the message so that the caller can tell which entry
				// of a long list was wrong.
				FTeskuError Error = Given.StealError();
				Error.Message = FString::Printf(TEXT("Socket %s: %s"), *Name.ToString(), *Error.Message);
				return MakeError(MoveTemp(Error));
			}
			Edits.Add({Name, Given.StealValue()});
		}
	}

	// Must precede the first change to the socket array, since an open transaction records the
	// state as it is now.
	Mesh->Modify();
	// Replacing with an empty or absent list removes every socket.
	if (FTeskuParams::Bool(Params, TEXT("replace"), false))
	{
		// Runs backwards because RemoveAt shifts later entries down. With A, B, C on the mesh and
		// only B listed, C goes at index 2, B stays at 1 and A goes at 0; no entry is skipped.
		for (int32 Index = Mesh->Sockets.Num() - 1; Index >= 0; --Index)
		{
			UStaticMeshSocket* Socket = Mesh->Sockets[Index];
			if (!Socket || !Edits.ContainsByPredicate([Socket](const FSocketEdit& Edit) { return Edit.Name == Socket->SocketName; }))
			{
				Mesh->Sockets.RemoveAt(Index);
			}
		}
	}
	for (const FSocketEdit& Edit : Edits)
	{
		UStaticMeshSocket* Socket = Mesh->FindSocket(Edit.Name);
		if (!Socket)
		{
			// The mesh is the outer of the new socket, and RF_Transactional lets undo track the
			// object.
			Socket = NewObject<UStaticMeshSocket>(Mesh, NAME_None, RF_Transactional);
			Socket->SocketName = Edit.Name;
			Mesh->AddSocket(Socket);
		}
		// A socket is an object of its own, so the Modify on the mesh does not record its fields.
		Socket->Modify();
		// Metres to centimetres: 0.5 becomes 50. A new socket keeps its class defaults for fields
		// that were not given.
		if (Edit.Transform.LocationM) { Socket->RelativeLocation = *Edit.Transform.LocationM * 100.0; }
		if (Edit.Transform.Rotation) { Socket->RelativeRotation = *Edit.Transform.Rotation; }
		if (Edit.Transform.Scale) { Socket->RelativeScale = *Edit.Transform.Scale; }
	}
	// Called after the last edit, so that the engine reacts to the finished socket list. The
	// package is then marked as changed, not saved here.
	Mesh->PostEditChange();
	(void)Mesh->MarkPackageDirty();
	return MakeValue(SocketsToJson(*Mesh));
}

FTeskuCommandResult TeskuModellingTools::ListSockets(const TSharedPtr<FJsonObject>& Params)
{
	TValueOrError<UStaticMesh*, FTeskuError> Mesh = TeskuModelling::LoadStaticMeshAsset(FTeskuParams::Str(Params, TEXT("asset_path"), FString()));
	if (Mesh.HasError()) { return MakeError(MoveTemp(Mesh.GetError())); }
	return MakeValue(SocketsToJson(*Mesh.GetValue()));
}

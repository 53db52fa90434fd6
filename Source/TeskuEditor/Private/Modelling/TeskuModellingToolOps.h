// The handlers of the modelling commands and the pieces of them other code reuses: the primitive
// builder, the tint material made lasting, and the socket records. Game thread only.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"

class FJsonObject;
class UDynamicMesh;
class UMaterialInterface;
class UStaticMesh;
class UStaticMeshSocket;

namespace TeskuModellingTools
{
	/** One shape of model_create, in centimetres. */
	struct FPrimitiveRequest
	{
		FString Type;
		FVector Size = FVector(100.0);
		int32 Segments = 24;
		/** revolve: (radius, height) points; sweep: the section polygon (u, v). */
		TArray<FVector2D> Profile;
		TArray<FVector> Path;
		bool bHardNormals = false;
		float HardAngleDeg = 30.0f;
		bool bLoop = false;
		float ScaleEnd = 1.0f;
	};

	/** Empties the mesh and appends the shape in its own space, the base centred on the origin. */
	TESKUEDITOR_API void BuildPrimitive(UDynamicMesh& Mesh, const FPrimitiveRequest& Request);

	/**
	 * The material to put on a baked slot for a model's material: anything but a dynamic instance
	 * as it is; a dynamic instance becomes the material instance asset Folder/MI_<Name> of its
	 * parent and "Color" (an existing one is reused untouched, with a note); its parent on failure.
	 */
	TESKUEDITOR_API UMaterialInterface* PersistTintMaterial(UMaterialInterface* Material, const FString& Folder, const FString& Name,
		TArray<FString>& OutNotes);

	/** {name, location (m), rotation_deg, scale} of a socket. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> SocketToJson(const UStaticMeshSocket& Socket);
	/** {units, asset_path, sockets} of a mesh, its sockets in order. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> SocketsToJson(const UStaticMesh& Mesh);

	TESKUEDITOR_API FTeskuCommandResult ModelCreate(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult ModelEdit(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult ModelToAsset(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult ModelInfo(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult SetSockets(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult ListSockets(const TSharedPtr<FJsonObject>& Params);
	TESKUEDITOR_API FTeskuCommandResult MakeLevelInstance(const TSharedPtr<FJsonObject>& Params);
}

// The export of one static mesh: geometry from its built LOD 0, one glTF material per slot, and
// images of the proxies' base colour textures when the options ask for images.
#include "Exporters/GLTFExporter.h"

#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "GLTFBinaryBuilder.h"
#include "GLTFExporterBehaviour.h"
#include "GLTFMeshData.h"
#include "HAL/PlatformMemory.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "Materials/MaterialInterface.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Options/GLTFExportOptions.h"
#include "Templates/Casts.h"
#include "UObject/WorkWhileLoopRuns.h"
#include "Utilities/GLTFProxyMaterialUtilities.h"

namespace UE::GLTFExporter::Private::Export
{
	using FJsonArray = TArray<TSharedPtr<FJsonValue>>;

	TSharedPtr<FJsonValue> Object(const TSharedRef<FJsonObject>& Value) { return MakeShared<FJsonValueObject>(Value); }

	FJsonArray Numbers(std::initializer_list<double> Values)
	{
		FJsonArray Out;
		for (const double Value : Values) { Out.Add(MakeShared<FJsonValueNumber>(Value)); }
		return Out;
	}

	/** Meshes this large are written on a worker while the loop runs; smaller ones take less than a pass. */
	constexpr int32 LoopWhileWritingTriangles = 50000;

	/** A base colour texture as the game thread read it: its name and its source's top mip, when it has one. */
	struct FTextureCapture
	{
		FString Name;
		bool bHasImage = false;
		FImage Image;
	};

	/** A slot's material as the game thread read it. */
	struct FMaterialCapture
	{
		FString Name;
		/** The material's own name; empty for a slot without one. */
		FString InterfaceName;
		bool bProxy = false;
		FLinearColor BaseColor = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
		FLinearColor Emissive = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
		float Metallic = 1.0f;
		float Roughness = 1.0f;
		/** Stands for the texture only (the same one shares its image); never read off the game thread. */
		const UTexture* Texture = nullptr;
	};

	/**
	 * One export: read from the objects on the game thread by Capture, then written by Write, which
	 * reads only what was taken and so may run on a worker while the game thread goes on.
	 */
	class FStaticMeshExport
	{
	public:
		/** Game thread; false with the errors when the mesh cannot be written. */
		bool Capture(const UStaticMesh& Mesh, const UGLTFExportOptions& Options, FGLTFExportMessages& OutMessages)
		{
			bIncludeGeneratorVersion = Options.bIncludeGeneratorVersion;
			bImages = Options.TextureImageFormat != EGLTFTextureImageFormat::None;
			MeshName = Mesh.GetName();
			NumMaterials = Mesh.GetStaticMaterials().Num();
			FString Error;
			if (!Geometry->Capture(Mesh, Options.ExportUniformScale, Options.bExportVertexColors, Error))
			{
				OutMessages.Errors.Add(Error);
				return false;
			}
			for (const FStaticMaterial& Slot : Mesh.GetStaticMaterials()) { CaptureMaterial(Slot, Options); }
			return true;
		}

		/** Whether Write takes long enough to be worth a worker. */
		bool IsLarge() const { return Geometry->NumTriangles() >= LoopWhileWritingTriangles; }

		/** Any thread: the file; false with the errors when it cannot be made or written. */
		bool Write(const FString& FilePath, FGLTFExportMessages& OutMessages)
		{
			FGLTFBinaryBuilder Binary;
			TSharedPtr<FJsonObject> Document;
			if (!Build(Binary, Document, OutMessages)) { return false; }
			if (!Binary.WriteFile(Document.ToSharedRef(), FilePath))
			{
				OutMessages.Errors.Add(FString::Printf(TEXT("Could not write %s"), *FilePath));
				return false;
			}
			return true;
		}

	private:
		void CaptureMaterial(const FStaticMaterial& Slot, const UGLTFExportOptions& Options)
		{
			FMaterialCapture& Captured = Materials.AddDefaulted_GetRef();
			const UMaterialInterface* Interface = Slot.MaterialInterface;
			Captured.Name = !Slot.MaterialSlotName.IsNone() ? Slot.MaterialSlotName.ToString() : Interface ? Interface->GetName() : FString(TEXT("default"));
			if (!Interface) { return; }
			Captured.InterfaceName = Interface->GetName();
			Captured.bProxy = Options.bExportProxyMaterials && FGLTFProxyMaterialUtilities::IsProxyMaterial(Interface);
			if (!Captured.bProxy) { return; }
			UTexture* Texture = nullptr;
			Interface->GetVectorParameterValue(FMaterialParameterInfo(TEXT("Base Color Factor")), Captured.BaseColor);
			Interface->GetVectorParameterValue(FMaterialParameterInfo(TEXT("Emissive Factor")), Captured.Emissive);
			Interface->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Metallic Factor")), Captured.Metallic);
			Interface->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Roughness Factor")), Captured.Roughness);
			Interface->GetTextureParameterValue(FMaterialParameterInfo(TEXT("Base Color Texture")), Texture);
			if (!Texture || !bImages) { return; }
			Captured.Texture = Texture;
			if (Textures.Contains(Texture)) { return; }
			if (!Wrappers) { Wrappers = &FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper")); }
			FTextureCapture& Image = Textures.Add(Texture);
			Image.Name = Texture->GetName();
			Image.bHasImage = Texture->Source.IsValid() && Texture->Source.GetMipImage(Image.Image, 0);
		}

		/** The texture's source as a PNG in the buffer, and its glTF texture index; INDEX_NONE when it has no readable source. */
		int32 AddTextureImage(const UTexture* Texture, FGLTFBinaryBuilder& Binary, FJsonArray& Images, FJsonArray& TexturesJson, TMap<const UTexture*, int32>& Done)
		{
			if (const int32* Found = Done.Find(Texture)) { return *Found; }
			const FTextureCapture& Captured = Textures.FindChecked(Texture);
			TArray<uint8> Png;
			if (!Captured.bHasImage) { return INDEX_NONE; }
			if (!Wrappers->CompressImage(Png, EImageFormat::PNG, Captured.Image) || Png.IsEmpty()) { return INDEX_NONE; }
			const TSharedRef<FJsonObject> ImageJson = MakeShared<FJsonObject>();
			ImageJson->SetStringField(TEXT("name"), Captured.Name);
			ImageJson->SetStringField(TEXT("mimeType"), TEXT("image/png"));
			ImageJson->SetNumberField(TEXT("bufferView"), Binary.AddBufferView(Png.GetData(), Png.Num(), 0));
			Images.Add(Object(ImageJson));
			const TSharedRef<FJsonObject> TextureJson = MakeShared<FJsonObject>();
			TextureJson->SetNumberField(TEXT("source"), Images.Num() - 1);
			TexturesJson.Add(Object(TextureJson));
			Done.Add(Texture, TexturesJson.Num() - 1);
			return TexturesJson.Num() - 1;
		}

		TSharedRef<FJsonObject> Material(const FMaterialCapture& Slot, FGLTFBinaryBuilder& Binary, FJsonArray& Images, FJsonArray& TexturesJson,
			TMap<const UTexture*, int32>& TexturesDone, FGLTFExportMessages& OutMessages)
		{
			const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
			Json->SetStringField(TEXT("name"), Slot.Name);
			if (Slot.InterfaceName.IsEmpty()) { return Json; }
			if (!Slot.bProxy)
			{
				OutMessages.Warnings.Add(FString::Printf(TEXT("Material %s is not a glTF proxy material and was written as a default material."), *Slot.InterfaceName));
				return Json;
			}
			const FLinearColor& BaseColor = Slot.BaseColor;
			const FLinearColor& Emissive = Slot.Emissive;
			const TSharedRef<FJsonObject> Pbr = MakeShared<FJsonObject>();
			Pbr->SetArrayField(TEXT("baseColorFactor"), Numbers({FMath::Clamp(BaseColor.R, 0.0f, 1.0f), FMath::Clamp(BaseColor.G, 0.0f, 1.0f),
				FMath::Clamp(BaseColor.B, 0.0f, 1.0f), FMath::Clamp(BaseColor.A, 0.0f, 1.0f)}));
			Pbr->SetNumberField(TEXT("metallicFactor"), FMath::Clamp(Slot.Metallic, 0.0f, 1.0f));
			Pbr->SetNumberField(TEXT("roughnessFactor"), FMath::Clamp(Slot.Roughness, 0.0f, 1.0f));
			if (Slot.Texture)
			{
				const int32 Index = AddTextureImage(Slot.Texture, Binary, Images, TexturesJson, TexturesDone);
				if (Index == INDEX_NONE)
				{
					OutMessages.Warnings.Add(FString::Printf(TEXT("Texture %s has no source image and was left out."), *Textures.FindChecked(Slot.Texture).Name));
				}
				else
				{
					const TSharedRef<FJsonObject> Info = MakeShared<FJsonObject>();
					Info->SetNumberField(TEXT("index"), Index);
					Pbr->SetObjectField(TEXT("baseColorTexture"), Info);
				}
			}
			Json->SetObjectField(TEXT("pbrMetallicRoughness"), Pbr);
			if (Emissive.R > 0.0f || Emissive.G > 0.0f || Emissive.B > 0.0f)
			{
				Json->SetArrayField(TEXT("emissiveFactor"), Numbers({FMath::Clamp(Emissive.R, 0.0f, 1.0f), FMath::Clamp(Emissive.G, 0.0f, 1.0f),
					FMath::Clamp(Emissive.B, 0.0f, 1.0f)}));
			}
			return Json;
		}

		/** The document and its buffer; false with the errors when the mesh cannot be written. */
		bool Build(FGLTFBinaryBuilder& Binary, TSharedPtr<FJsonObject>& OutDocument, FGLTFExportMessages& OutMessages)
		{
			// Only the primitives' sizes and bounds are worked out now: their vertices are made again as the file is written.
			FString Error;
			if (!Geometry->Prepare(Error))
			{
				OutMessages.Errors.Add(Error);
				return false;
			}
			if (Geometry->GetPrimitives().IsEmpty())
			{
				OutMessages.Errors.Add(FString::Printf(TEXT("%s has no triangles to export"), *MeshName));
				return false;
			}

			using FWrite = void (FGLTFMeshGeometry::*)(int32, FGLTFByteSink&) const;
			// Each view holds the geometry until it is written, so the last one lets it (and its share of the mesh) go.
			TSharedPtr<FGLTFMeshGeometry> Shared = MoveTemp(Geometry);
			auto View = [&Binary, &Shared](int32 Primitive, int64 NumBytes, int32 Target, FWrite Write)
			{
				return Binary.AddBufferView(NumBytes, Target, [Geometry = Shared.ToSharedRef(), Primitive, Write](FGLTFByteSink& Out) { ((*Geometry).*Write)(Primitive, Out); });
			};
			FJsonArray PrimitivesJson;
			for (int32 Primitive = 0; Primitive < Shared->GetPrimitives().Num(); ++Primitive)
			{
				const FGLTFPrimitivePlan& Plan = Shared->GetPrimitives()[Primitive];
				const int32 Count = Plan.NumVertices;
				const TSharedRef<FJsonObject> Attributes = MakeShared<FJsonObject>();
				Attributes->SetNumberField(TEXT("POSITION"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector3f), FGLTFBinaryBuilder::TargetArrayBuffer,
					&FGLTFMeshGeometry::WritePositions), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC3"), &Plan.Min, &Plan.Max));
				Attributes->SetNumberField(TEXT("NORMAL"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector3f), FGLTFBinaryBuilder::TargetArrayBuffer,
					&FGLTFMeshGeometry::WriteNormals), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC3")));
				Attributes->SetNumberField(TEXT("TEXCOORD_0"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector2f), FGLTFBinaryBuilder::TargetArrayBuffer,
					&FGLTFMeshGeometry::WriteTexCoords), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC2")));
				if (Shared->HasColors())
				{
					Attributes->SetNumberField(TEXT("COLOR_0"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector4f), FGLTFBinaryBuilder::TargetArrayBuffer,
						&FGLTFMeshGeometry::WriteColors), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC4")));
				}
				const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
				Json->SetObjectField(TEXT("attributes"), Attributes);
				Json->SetNumberField(TEXT("indices"), Binary.AddAccessor(View(Primitive, (int64)Plan.NumIndices * sizeof(uint32), FGLTFBinaryBuilder::TargetElementArrayBuffer,
					&FGLTFMeshGeometry::WriteIndices), FGLTFBinaryBuilder::ComponentUnsignedInt, Plan.NumIndices, TEXT("SCALAR")));
				if (Plan.MaterialIndex >= 0 && Plan.MaterialIndex < NumMaterials) { Json->SetNumberField(TEXT("material"), Plan.MaterialIndex); }
				Json->SetNumberField(TEXT("mode"), 4);
				PrimitivesJson.Add(Object(Json));
			}
			Shared.Reset();

			FJsonArray MaterialsJson, Images, TexturesJson;
			TMap<const UTexture*, int32> TexturesDone;
			for (const FMaterialCapture& Slot : Materials)
			{
				MaterialsJson.Add(Object(Material(Slot, Binary, Images, TexturesJson, TexturesDone, OutMessages)));
			}

			const TSharedRef<FJsonObject> Document = MakeShared<FJsonObject>();
			const TSharedRef<FJsonObject> Asset = MakeShared<FJsonObject>();
			Asset->SetStringField(TEXT("version"), TEXT("2.0"));
			Asset->SetStringField(TEXT("generator"), bIncludeGeneratorVersion ? TEXT("Engine glTF Exporter 5.7 (platform)") : TEXT("Engine glTF Exporter"));
			Document->SetObjectField(TEXT("asset"), Asset);
			Document->SetNumberField(TEXT("scene"), 0);
			const TSharedRef<FJsonObject> Scene = MakeShared<FJsonObject>();
			Scene->SetArrayField(TEXT("nodes"), Numbers({0}));
			Document->SetArrayField(TEXT("scenes"), {Object(Scene)});
			const TSharedRef<FJsonObject> Node = MakeShared<FJsonObject>();
			Node->SetStringField(TEXT("name"), MeshName);
			Node->SetNumberField(TEXT("mesh"), 0);
			Document->SetArrayField(TEXT("nodes"), {Object(Node)});
			const TSharedRef<FJsonObject> MeshJson = MakeShared<FJsonObject>();
			MeshJson->SetStringField(TEXT("name"), MeshName);
			MeshJson->SetArrayField(TEXT("primitives"), PrimitivesJson);
			Document->SetArrayField(TEXT("meshes"), {Object(MeshJson)});
			if (!MaterialsJson.IsEmpty()) { Document->SetArrayField(TEXT("materials"), MaterialsJson); }
			if (!TexturesJson.IsEmpty())
			{
				Document->SetArrayField(TEXT("images"), Images);
				Document->SetArrayField(TEXT("textures"), TexturesJson);
			}
			OutDocument = Document;
			return true;
		}

		TSharedPtr<FGLTFMeshGeometry> Geometry = MakeShared<FGLTFMeshGeometry>();
		TArray<FMaterialCapture> Materials;
		TMap<const UTexture*, FTextureCapture> Textures;
		FString MeshName;
		int32 NumMaterials = 0;
		/** Loaded on the game thread when there are images to encode. */
		IImageWrapperModule* Wrappers = nullptr;
		bool bIncludeGeneratorVersion = true;
		bool bImages = false;
	};
}

bool UGLTFExporter::ExportToGLTF(UObject* Object, const FString& FilePath, const UGLTFExportOptions* Options, const TSet<AActor*>& SelectedActors,
	FGLTFExportMessages& OutMessages)
{
	using namespace UE::GLTFExporter;
	Private::CountExport();
	const Testing::FBehaviour Behaviour = Private::GetBehaviour();
	OutMessages.Warnings.Append(Behaviour.Warnings);
	if (!Behaviour.Errors.IsEmpty())
	{
		OutMessages.Errors.Append(Behaviour.Errors);
		return false;
	}

	const UStaticMesh* Mesh = Cast<UStaticMesh>(Object);
	if (!Mesh)
	{
		OutMessages.Errors.Add(Object ? FString::Printf(TEXT("%s cannot be exported as glTF here; only static meshes can"), *Object->GetName())
			: FString(TEXT("No object to export")));
		return false;
	}
	if (!FPaths::GetExtension(FilePath).Equals(TEXT("glb"), ESearchCase::IgnoreCase))
	{
		OutMessages.Errors.Add(FString::Printf(TEXT("%s: only binary glTF (.glb) files are written"), *FilePath));
		return false;
	}
	if (Behaviour.Write == Testing::EWrite::Nothing) { return true; }

	bool bWritten = false;
	if (Behaviour.Write == Testing::EWrite::Normal)
	{
		const UGLTFExportOptions* Used = Options ? Options : GetDefault<UGLTFExportOptions>();
		Private::Export::FStaticMeshExport Export;
		if (!Export.Capture(*Mesh, *Used, OutMessages)) { return false; }
		// Written from what was taken: a large mesh on a worker, the loop running meanwhile.
		FGLTFExportMessages Written;
		auto Write = [&Export, &FilePath, &Written, &bWritten] { bWritten = Export.Write(FilePath, Written); };
		if (Export.IsLarge() && UE::CoreUObject::CanRunLoopWhileWorking())
		{
			UE::CoreUObject::RunWorkWhileLoopRuns([&Write]
			{
				// A worker's large arrays cannot take the room the game thread's heap keeps free: it is given back first.
				FPlatformMemory::Trim();
				Write();
			});
		}
		else { Write(); }
		OutMessages.Warnings.Append(Written.Warnings);
		OutMessages.Errors.Append(Written.Errors);
		if (!bWritten) { return false; }
	}
	else
	{
		bWritten = FFileHelper::SaveArrayToFile(TArray<uint8>(), *FilePath);
	}
	if (!bWritten)
	{
		OutMessages.Errors.Add(FString::Printf(TEXT("Could not write %s"), *FilePath));
		return false;
	}
	return true;
}

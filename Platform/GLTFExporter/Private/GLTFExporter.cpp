// The export of one static mesh: geometry from its built LOD 0, one glTF material per slot, and
// images of the proxies' base colour textures when the options ask for images.
#include "Exporters/GLTFExporter.h"

#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "GLTFBinaryBuilder.h"
#include "GLTFExporterBehaviour.h"
#include "GLTFMeshData.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "Materials/MaterialInterface.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Options/GLTFExportOptions.h"
#include "Templates/Casts.h"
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

	/** The texture's source as a PNG in the buffer, and its glTF texture index; INDEX_NONE when it has no readable source. */
	int32 AddTextureImage(UTexture& Texture, FGLTFBinaryBuilder& Binary, FJsonArray& Images, FJsonArray& Textures, TMap<UTexture*, int32>& Done)
	{
		if (const int32* Found = Done.Find(&Texture)) { return *Found; }
		FImage Image;
		TArray<uint8> Png;
		if (!Texture.Source.IsValid() || !Texture.Source.GetMipImage(Image, 0)) { return INDEX_NONE; }
		IImageWrapperModule& Wrappers = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		if (!Wrappers.CompressImage(Png, EImageFormat::PNG, Image) || Png.IsEmpty()) { return INDEX_NONE; }
		const TSharedRef<FJsonObject> ImageJson = MakeShared<FJsonObject>();
		ImageJson->SetStringField(TEXT("name"), Texture.GetName());
		ImageJson->SetStringField(TEXT("mimeType"), TEXT("image/png"));
		ImageJson->SetNumberField(TEXT("bufferView"), Binary.AddBufferView(Png.GetData(), Png.Num(), 0));
		Images.Add(Object(ImageJson));
		const TSharedRef<FJsonObject> TextureJson = MakeShared<FJsonObject>();
		TextureJson->SetNumberField(TEXT("source"), Images.Num() - 1);
		Textures.Add(Object(TextureJson));
		Done.Add(&Texture, Textures.Num() - 1);
		return Textures.Num() - 1;
	}

	TSharedRef<FJsonObject> Material(const FStaticMaterial& Slot, const UGLTFExportOptions& Options, FGLTFBinaryBuilder& Binary, FJsonArray& Images,
		FJsonArray& Textures, TMap<UTexture*, int32>& TexturesDone, FGLTFExportMessages& OutMessages)
	{
		const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
		const UMaterialInterface* Interface = Slot.MaterialInterface;
		const FString Name = !Slot.MaterialSlotName.IsNone() ? Slot.MaterialSlotName.ToString() : Interface ? Interface->GetName() : FString(TEXT("default"));
		Json->SetStringField(TEXT("name"), Name);
		if (!Interface) { return Json; }
		if (!Options.bExportProxyMaterials || !FGLTFProxyMaterialUtilities::IsProxyMaterial(Interface))
		{
			OutMessages.Warnings.Add(FString::Printf(TEXT("Material %s is not a glTF proxy material and was written as a default material."), *Interface->GetName()));
			return Json;
		}
		FLinearColor BaseColor(1.0f, 1.0f, 1.0f, 1.0f);
		FLinearColor Emissive(0.0f, 0.0f, 0.0f, 1.0f);
		float Metallic = 1.0f;
		float Roughness = 1.0f;
		UTexture* Texture = nullptr;
		Interface->GetVectorParameterValue(FMaterialParameterInfo(TEXT("Base Color Factor")), BaseColor);
		Interface->GetVectorParameterValue(FMaterialParameterInfo(TEXT("Emissive Factor")), Emissive);
		Interface->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Metallic Factor")), Metallic);
		Interface->GetScalarParameterValue(FMaterialParameterInfo(TEXT("Roughness Factor")), Roughness);
		Interface->GetTextureParameterValue(FMaterialParameterInfo(TEXT("Base Color Texture")), Texture);

		const TSharedRef<FJsonObject> Pbr = MakeShared<FJsonObject>();
		Pbr->SetArrayField(TEXT("baseColorFactor"), Numbers({FMath::Clamp(BaseColor.R, 0.0f, 1.0f), FMath::Clamp(BaseColor.G, 0.0f, 1.0f),
			FMath::Clamp(BaseColor.B, 0.0f, 1.0f), FMath::Clamp(BaseColor.A, 0.0f, 1.0f)}));
		Pbr->SetNumberField(TEXT("metallicFactor"), FMath::Clamp(Metallic, 0.0f, 1.0f));
		Pbr->SetNumberField(TEXT("roughnessFactor"), FMath::Clamp(Roughness, 0.0f, 1.0f));
		if (Texture && Options.TextureImageFormat != EGLTFTextureImageFormat::None)
		{
			const int32 Index = AddTextureImage(*Texture, Binary, Images, Textures, TexturesDone);
			if (Index == INDEX_NONE)
			{
				OutMessages.Warnings.Add(FString::Printf(TEXT("Texture %s has no source image and was left out."), *Texture->GetName()));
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
	bool BuildStaticMesh(const UStaticMesh& Mesh, const UGLTFExportOptions& Options, FGLTFBinaryBuilder& Binary, TSharedPtr<FJsonObject>& OutDocument,
		FGLTFExportMessages& OutMessages)
	{
		// Only the primitives' sizes and bounds are worked out now: their vertices are made again as the file is written.
		const TSharedRef<FGLTFMeshGeometry> Geometry = MakeShared<FGLTFMeshGeometry>();
		FString Error;
		if (!Geometry->Gather(Mesh, Options.ExportUniformScale, Options.bExportVertexColors, Error))
		{
			OutMessages.Errors.Add(Error);
			return false;
		}
		if (Geometry->GetPrimitives().IsEmpty())
		{
			OutMessages.Errors.Add(FString::Printf(TEXT("%s has no triangles to export"), *Mesh.GetName()));
			return false;
		}

		using FWrite = void (FGLTFMeshGeometry::*)(int32, FGLTFByteSink&) const;
		auto View = [&Binary, &Geometry](int32 Primitive, int64 NumBytes, int32 Target, FWrite Write)
		{
			return Binary.AddBufferView(NumBytes, Target, [Geometry, Primitive, Write](FGLTFByteSink& Out) { ((*Geometry).*Write)(Primitive, Out); });
		};
		FJsonArray PrimitivesJson;
		for (int32 Primitive = 0; Primitive < Geometry->GetPrimitives().Num(); ++Primitive)
		{
			const FGLTFPrimitivePlan& Plan = Geometry->GetPrimitives()[Primitive];
			const int32 Count = Plan.NumVertices;
			const TSharedRef<FJsonObject> Attributes = MakeShared<FJsonObject>();
			Attributes->SetNumberField(TEXT("POSITION"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector3f), FGLTFBinaryBuilder::TargetArrayBuffer,
				&FGLTFMeshGeometry::WritePositions), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC3"), &Plan.Min, &Plan.Max));
			Attributes->SetNumberField(TEXT("NORMAL"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector3f), FGLTFBinaryBuilder::TargetArrayBuffer,
				&FGLTFMeshGeometry::WriteNormals), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC3")));
			Attributes->SetNumberField(TEXT("TEXCOORD_0"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector2f), FGLTFBinaryBuilder::TargetArrayBuffer,
				&FGLTFMeshGeometry::WriteTexCoords), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC2")));
			if (Geometry->HasColors())
			{
				Attributes->SetNumberField(TEXT("COLOR_0"), Binary.AddAccessor(View(Primitive, (int64)Count * sizeof(FVector4f), FGLTFBinaryBuilder::TargetArrayBuffer,
					&FGLTFMeshGeometry::WriteColors), FGLTFBinaryBuilder::ComponentFloat, Count, TEXT("VEC4")));
			}
			const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
			Json->SetObjectField(TEXT("attributes"), Attributes);
			Json->SetNumberField(TEXT("indices"), Binary.AddAccessor(View(Primitive, (int64)Plan.NumIndices * sizeof(uint32), FGLTFBinaryBuilder::TargetElementArrayBuffer,
				&FGLTFMeshGeometry::WriteIndices), FGLTFBinaryBuilder::ComponentUnsignedInt, Plan.NumIndices, TEXT("SCALAR")));
			if (Mesh.GetStaticMaterials().IsValidIndex(Plan.MaterialIndex)) { Json->SetNumberField(TEXT("material"), Plan.MaterialIndex); }
			Json->SetNumberField(TEXT("mode"), 4);
			PrimitivesJson.Add(Object(Json));
		}

		FJsonArray Materials, Images, Textures;
		TMap<UTexture*, int32> TexturesDone;
		for (const FStaticMaterial& Slot : Mesh.GetStaticMaterials())
		{
			Materials.Add(Object(Material(Slot, Options, Binary, Images, Textures, TexturesDone, OutMessages)));
		}

		const TSharedRef<FJsonObject> Document = MakeShared<FJsonObject>();
		const TSharedRef<FJsonObject> Asset = MakeShared<FJsonObject>();
		Asset->SetStringField(TEXT("version"), TEXT("2.0"));
		Asset->SetStringField(TEXT("generator"), Options.bIncludeGeneratorVersion ? TEXT("Engine glTF Exporter 5.7 (platform)") : TEXT("Engine glTF Exporter"));
		Document->SetObjectField(TEXT("asset"), Asset);
		Document->SetNumberField(TEXT("scene"), 0);
		const TSharedRef<FJsonObject> Scene = MakeShared<FJsonObject>();
		Scene->SetArrayField(TEXT("nodes"), Numbers({0}));
		Document->SetArrayField(TEXT("scenes"), {Object(Scene)});
		const TSharedRef<FJsonObject> Node = MakeShared<FJsonObject>();
		Node->SetStringField(TEXT("name"), Mesh.GetName());
		Node->SetNumberField(TEXT("mesh"), 0);
		Document->SetArrayField(TEXT("nodes"), {Object(Node)});
		const TSharedRef<FJsonObject> MeshJson = MakeShared<FJsonObject>();
		MeshJson->SetStringField(TEXT("name"), Mesh.GetName());
		MeshJson->SetArrayField(TEXT("primitives"), PrimitivesJson);
		Document->SetArrayField(TEXT("meshes"), {Object(MeshJson)});
		if (!Materials.IsEmpty()) { Document->SetArrayField(TEXT("materials"), Materials); }
		if (!Textures.IsEmpty())
		{
			Document->SetArrayField(TEXT("images"), Images);
			Document->SetArrayField(TEXT("textures"), Textures);
		}
		OutDocument = Document;
		return true;
	}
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
		Private::FGLTFBinaryBuilder Binary;
		TSharedPtr<FJsonObject> Document;
		if (!Private::Export::BuildStaticMesh(*Mesh, *Used, Binary, Document, OutMessages)) { return false; }
		bWritten = Binary.WriteFile(Document.ToSharedRef(), FilePath);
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

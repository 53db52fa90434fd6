/*
 * Offers FBX, OBJ, glTF and USD files to the editor as static mesh imports. Both constructors fill
 * in the class, the import flag and the format list through one shared helper. FactoryCreateFile
 * returns null without a parent or an existing file, and otherwise a duplicate of the engine's
 * cube shape under the requested name and flags.
 */
#include "Factories/FbxFactory.h"

#include "Engine/EngineContent.h"
#include "Engine/StaticMesh.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(UFbxFactory)

namespace Tesku::Private::FbxFactory
{
	void Describe(UFbxFactory& Factory)
	{
		Factory.SupportedClass = UStaticMesh::StaticClass();
		Factory.bEditorImport = true;
		// Each entry is the extension, a semicolon, then the description shown to the user.
		Factory.Formats = {TEXT("fbx;FBX mesh"), TEXT("obj;OBJ mesh"), TEXT("gltf;glTF mesh"), TEXT("glb;glTF binary mesh"), TEXT("usd;USD stage"),
			TEXT("usda;USD stage"), TEXT("usdc;USD stage"), TEXT("usdz;USD package")};
	}
}

UFbxFactory::UFbxFactory()
{
	Tesku::Private::FbxFactory::Describe(*this);
}

UFbxFactory::UFbxFactory(const FObjectInitializer& ObjectInitializer) : UFactory(ObjectInitializer)
{
	Tesku::Private::FbxFactory::Describe(*this);
}

UObject* UFbxFactory::FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
	FFeedbackContext* Warn, bool& bOutOperationCanceled)
{
	bOutOperationCanceled = false;
	if (!InParent || !FPaths::FileExists(Filename)) { return nullptr; }
	const UStaticMesh* Box = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube")));
	UStaticMesh* Mesh = Box ? DuplicateObject<UStaticMesh>(Box, InParent, InName) : nullptr;
	if (Mesh) { Mesh->SetFlags(Flags); }
	return Mesh;
}

/*
 * Registers the module and its two classes, fills in the default export options, and keeps one
 * process-wide record of the test behaviour and the export count. Tests write the behaviour and
 * read the count through the Testing namespace, while the exporter reads the behaviour and raises
 * the count through the Private one. Both sides reach the same state and hold its lock for each
 * access.
 */
#include "Exporters/GLTFExporter.h"
#include "GLTFExporterBehaviour.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Options/GLTFExportOptions.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, GLTFExporter)

IMPLEMENT_CLASS(UGLTFExporter)
IMPLEMENT_CLASS(UGLTFExportOptions)

void UGLTFExportOptions::ResetToDefault()
{
	// Turns engine centimetres into glTF metres: a 250-unit edge is written as 2.5.
	ExportUniformScale = 0.01f;
	bExportPreviewMesh = true;
	bExportProxyMaterials = true;
	bExportUnlitMaterials = true;
	bExportClearCoatMaterials = true;
	bExportExtraBlendModes = false;
	BakeMaterialInputs = EGLTFMaterialBakeMode::UseMeshData;
	TextureImageFormat = EGLTFTextureImageFormat::PNG;
	bExportTextureTransforms = true;
	bExportLightmaps = false;
	bExportVertexColors = false;
	bExportVertexSkinWeights = true;
	bUseMeshQuantization = false;
	bExportLevelSequences = true;
	bExportAnimationSequences = true;
	bExportLights = true;
	bExportCameras = true;
	ExportMaterialVariants = EGLTFMaterialVariantMode::Simple;
	bExportSourceModel = false;
	bIncludeGeneratorVersion = true;
}

namespace UE::GLTFExporter::Private
{
	struct FBehaviourState
	{
		FCriticalSection Lock;
		UE::GLTFExporter::Testing::FBehaviour Behaviour;
		int32 Exports = 0;

		static FBehaviourState& Get()
		{
			// Built on first use and never deleted, so callers running late in shutdown still find
			// a live lock.
			static FBehaviourState* State = new FBehaviourState();
			return *State;
		}
	};

	UE::GLTFExporter::Testing::FBehaviour GetBehaviour()
	{
		FBehaviourState& State = FBehaviourState::Get();
		FScopeLock Guard(&State.Lock);
		return State.Behaviour;
	}

	void CountExport()
	{
		FBehaviourState& State = FBehaviourState::Get();
		FScopeLock Guard(&State.Lock);
		++State.Exports;
	}
}

namespace UE::GLTFExporter::Testing
{
	void SetBehaviour(const FBehaviour& Behaviour)
	{
		Private::FBehaviourState& State = Private::FBehaviourState::Get();
		FScopeLock Guard(&State.Lock);
		State.Behaviour = Behaviour;
	}

	// The export count keeps running across a reset, so compare it before and after an export.
	void ResetBehaviour() { SetBehaviour(FBehaviour()); }

	int32 GetExportCount()
	{
		Private::FBehaviourState& State = Private::FBehaviourState::Get();
		FScopeLock Guard(&State.Lock);
		return State.Exports;
	}
}

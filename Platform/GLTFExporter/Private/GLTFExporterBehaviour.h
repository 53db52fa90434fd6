// The exporter's test behaviour (Testing/GLTFExporterTesting.h), read by the exporter itself.
#pragma once

#include "CoreMinimal.h"
#include "Testing/GLTFExporterTesting.h"

namespace UE::GLTFExporter::Private
{
	UE::GLTFExporter::Testing::FBehaviour GetBehaviour();
	void CountExport();
}

/*
 * Scripts and counts the account requests of a fake service. Each routing helper registers a fixed
 * answer for one GET path, and the counter of the same endpoint builds its path through Api as
 * well, so the two must keep naming the same path. The price lists and CreditsBody supply bodies
 * to put in those answers.
 */
#include "FakeAccountEndpoints.h"

#include <cstdio>
#include <utility>

namespace FakeAccount
{
	const char* const PricingBody =
		R"({"execution_costs":{"mesh_to_pbr":30,"mesh_to_pbr_batch_item":25,"image_to_pbr":20},)"
		R"("image_pbr_extras":{"tiling":10,"displacement":8,"normal_1k":5,"normal_2k":7},"currency":"credits"})";

	const char* const StudioPricingBody =
		R"({"execution_costs":{"image_generation":10,"3d_retexture":45,"3d_asset_edit":60,"3d_retexture_sequential":70,"image_edit":12},)"
		R"("generation_3d_costs":[{"model":"hunyuan_3d_3_1","default_credit_cost":50,"custom_polygon_credit_cost":65}]})";

	std::string Api(std::string_view Path)
	{
		return std::string(FFakeService::ApiPath) + std::string(Path);
	}

	std::string CreditsBody(double TotalCredits)
	{
		char Number[64];
		// Seventeen significant digits let a finite double read back exactly, and %g drops
		// trailing zeros: 1250.0 prints as 1250, 0.1 as 0.10000000000000001.
		std::snprintf(Number, sizeof(Number), "%.17g", TotalCredits);
		return std::string(R"({"total_credits":)") + Number + R"(,"plan":"studio"})";
	}

	void RouteCredits(FFakeService& Service, FFakeResponse Response) { Service.Route("GET", Api("/account/credits"), std::move(Response)); }
	void RoutePricing(FFakeService& Service, FFakeResponse Response) { Service.Route("GET", Api("/pricing"), std::move(Response)); }
	void RouteStudioPricing(FFakeService& Service, FFakeResponse Response) { Service.Route("GET", Api("/mcp/pricing"), std::move(Response)); }
	void RouteAddons(FFakeService& Service, FFakeResponse Response) { Service.Route("GET", Api("/addons"), std::move(Response)); }

	// Counts what the service has logged since its last ClearRequests, whether or not a route
	// answered.
	size_t CreditsRequests(const FFakeService& Service) { return Service.Count("GET", Api("/account/credits")); }
	size_t PricingRequests(const FFakeService& Service) { return Service.Count("GET", Api("/pricing")); }
	size_t StudioPricingRequests(const FFakeService& Service) { return Service.Count("GET", Api("/mcp/pricing")); }
	size_t AddonsRequests(const FFakeService& Service) { return Service.Count("GET", Api("/addons")); }
}

target_compile_definitions(skerrow_fakes PRIVATE SKERROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The tour's scene builds the onboarding controller and its pages.
target_link_libraries(letterpad_resources PUBLIC letterpad_onboarding)

// resforge: builds vqResource.vrf from a model set and command-word files.
int main() { return 1; }

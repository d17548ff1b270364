/* Messages sent through the run-time: a class method that makes an object, instance methods and a category. */
typedef struct objc_class* Class;
typedef struct objc_object {
    Class isa;
}* id;

id class_create_instance(Class kind);
int objc_responds_to(id receiver, SEL selector);
void* objc_method_for(id receiver, SEL selector);

@interface Counter
{
    Class isa;
    int total;
}
+ (id) new;
- (int) add: (int) amount times: (int) count;
- (int) total;
- (int) respondsToSelector: (SEL) selector;
- (void*) methodForSelector: (SEL) selector;
@end

@interface Counter (Doubling)
- (int) doubled;
@end

@implementation Counter
+ (id) new
{
    return class_create_instance(self);
}

- (int) add: (int) amount times: (int) count
{
    total += amount * count;
    return total;
}

- (int) total
{
    return total;
}

- (int) respondsToSelector: (SEL) selector
{
    return objc_responds_to(self, selector);
}

- (void*) methodForSelector: (SEL) selector
{
    return objc_method_for(self, selector);
}
@end

@implementation Counter (Doubling)
- (int) doubled
{
    return [self total] * 2;
}
@end

int main(void)
{
    id counter = [Counter new];
    [counter add: 3 times: 2];
    return [counter doubled] - 12;
}
